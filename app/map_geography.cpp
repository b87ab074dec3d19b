/*
 * Holds the chosen basemap and projection, builds the View menu's Basemap and Projection entries,
 * and carries out choices through the window_ callbacks. A menu choice goes to chooseBasemap or
 * chooseProjection, which resolve or parse it and read what is needed, storing it only then. Every
 * outcome ends in syncMenus, which brings the menus' ticks back in line with the stored choice.
 * mapShown reads the basemap for each map shown, and readFor keeps the last layer read so the same
 * file in the same plane is not read again.
 */
#include "app/map_geography.h"

#include <QAction>
#include <QActionGroup>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>
#include <filesystem>

#include "app/local_text.h"
#include "scene/view_box.h"

namespace {

constexpr const char* kFromFile = "\n file";  // no basemap name or path looks like this
// The same holds for kOther among projection names; syncMenus ticks it by the projection's kind
// instead.
constexpr const char* kOther = "\n other";

}  // namespace

MapGeography::MapGeography(Window window, QWidget* dialogParent)
    : QObject(dialogParent), window_(std::move(window)), dialogParent_(dialogParent) {}

void MapGeography::populateViewMenu(QMenu* view) {
  basemapMenu_ = view->addMenu(tr("Basemap"));
  basemapGroup_ = new QActionGroup(this);
  // The empty key stands for None: chooseBasemap clears the basemap for it.
  const std::pair<QString, QString> basemaps[] = {
      {tr("None"), QString()},
      {tr("World Countries"), QStringLiteral("world")},
      {tr("US States"), QStringLiteral("us-states")},
      {tr("From File…"), QString::fromLatin1(kFromFile)},
  };
  for (const auto& [text, key] : basemaps) {
    if (key == kFromFile) basemapMenu_->addSeparator();
    QAction* action = basemapMenu_->addAction(text);
    action->setCheckable(true);
    action->setData(key);
    basemapGroup_->addAction(action);
    connect(action, &QAction::triggered, this, [this, key = key] {
      if (key != kFromFile) {
        chooseBasemap(key);
        return;
      }
      // A chooser set in basemapFileChooser_ takes the file dialog's place.
      const QString path =
          basemapFileChooser_
              ? basemapFileChooser_()
              : QFileDialog::getOpenFileName(
                    dialogParent_, tr("Basemap"), QString(),
                    tr("Vector files (*.json *.geojson *.topojson *.shp *.gpkg);;All files (*)"));
      // Triggering a checkable action in the group has already moved the tick, so a cancelled
      // choice puts it back on the basemap that is kept.
      if (path.isEmpty()) {
        syncMenus();
        return;
      }
      chooseBasemap(path);
    });
  }

  projectionMenu_ = view->addMenu(tr("Projection"));
  projectionGroup_ = new QActionGroup(this);
  const std::pair<QString, QString> projections[] = {
      {tr("None"), QStringLiteral("none")},
      {tr("Equal Earth"), QStringLiteral("equal-earth")},
      {tr("Albers Equal Area (conterminous US)"), QStringLiteral("albers-us")},
      {tr("Web Mercator"), QStringLiteral("web-mercator")},
      {tr("Other…"), QString::fromLatin1(kOther)},
  };
  for (const auto& [text, key] : projections) {
    if (key == kOther) projectionMenu_->addSeparator();
    QAction* action = projectionMenu_->addAction(text);
    action->setCheckable(true);
    action->setData(key);
    projectionGroup_->addAction(action);
    connect(action, &QAction::triggered, this, [this, key = key] {
      if (key != kOther) {
        chooseProjection(key);
        return;
      }
      const QString crs = projectionPrompt_
                              ? projectionPrompt_()
                              : QInputDialog::getText(dialogParent_, tr("Projection"),
                                                      tr("PROJ string or EPSG code:"));
      if (crs.trimmed().isEmpty()) {
        syncMenus();
        return;
      }
      chooseProjection(crs.trimmed());
    });
  }
  syncMenus();
}

void MapGeography::syncMenus() {
  if (basemapGroup_ != nullptr) {
    // A key that no entry names is a file's path, chosen through From File….
    QAction* ticked = nullptr;
    for (QAction* action : basemapGroup_->actions()) {
      const QString key = action->data().toString();
      // An exact key wins. From File… is taken only when nothing before it matched, so as the last
      // entry it catches any path. Key "world" ticks World Countries, a file's path ticks From
      // File…, and an empty key ticks None.
      if (key == basemapKey_ || (ticked == nullptr && key == kFromFile)) ticked = action;
    }
    for (QAction* action : basemapGroup_->actions()) action->setChecked(action == ticked);
  }
  if (projectionGroup_ != nullptr) {
    const QString name = fromLocal(flowmap::geo::projectionName(projection_));
    for (QAction* action : projectionGroup_->actions()) {
      const QString key = action->data().toString();
      // Other… is ticked for any custom projection, and each named entry by the name
      // projectionName gives.
      action->setChecked(key == kOther
                             ? projection_.kind == flowmap::geo::ProjectionChoice::Kind::Custom
                             : key == name);
    }
  }
}

std::string MapGeography::basemapArgument() const {
  if (!basemap_) return {};
  const std::string key = toLocal(basemapKey_);
  // A bundled basemap is found under its name; a file is read from the path it was chosen by.
  if (basemap_->path != key) return key;
  std::error_code ignored;
  return std::filesystem::absolute(key, ignored).string();
}

flowmap::OpenOptions MapGeography::openOptions(const flowmap::SceneOptions& scene) const {
  return flowmap::OpenOptions{scene, flowmap::geo::projectionFactory(projection_)};
}

std::shared_ptr<const flowmap::BasemapLayer> MapGeography::readFor(
    const flowmap::geo::BasemapSource& source, const flowmap::PlaneProjection* plane,
    QString& error) {
  // The same file in the same plane (another map with the same projection and centre) is the
  // same layer: it is neither read nor compiled again.
  const std::string key =
      source.path + '\n' + source.layer + '\n' + (plane ? plane->definition() : std::string());
  // Only the last layer read is kept: any other source or plane replaces it.
  if (key == readKey_ && readLayer_) return readLayer_;
  std::string message;
  auto layer = flowmap::geo::readBasemap(source, plane, message);
  if (!layer) {
    error = fromLocal(message);
    return nullptr;
  }
  readKey_ = key;
  readLayer_ = std::make_shared<const flowmap::BasemapLayer>(std::move(*layer));
  return readLayer_;
}

bool MapGeography::mapShown(const flowmap::LaidOutMap& map) {
  if (!basemap_) {
    window_.showBasemap(nullptr);
    return true;
  }
  QString error;
  auto layer = readFor(*basemap_, map.projection.get(), error);
  // A basemap that can't be read in this map's plane is dropped, so later maps don't try it again,
  // and the menu goes back to None.
  if (!layer) {
    basemap_.reset();
    basemapKey_.clear();
    window_.showBasemap(nullptr);
    window_.reportError(error + QStringLiteral("; the basemap is not shown"));
    syncMenus();
    return false;
  }
  window_.showBasemap(std::move(layer));
  return true;
}

bool MapGeography::chooseBasemap(const QString& nameOrPath) {
  if (nameOrPath.isEmpty()) {
    basemap_.reset();
    basemapKey_.clear();
    window_.showBasemap(nullptr);
    syncMenus();
    return true;
  }
  std::string message;
  const auto source = flowmap::geo::resolveBasemap(toLocal(nameOrPath), message, basemapDirectory_);
  if (!source) {
    window_.reportError(fromLocal(message));
    syncMenus();
    return false;
  }
  QString error;
  std::shared_ptr<const flowmap::BasemapLayer> layer;
  if (const flowmap::LaidOutMap* map = window_.shownMap()) {
    layer = readFor(*source, map->projection.get(), error);
  } else {
    // No map yet: the file is read in the chosen projection around longitude 0 to find its
    // faults now rather than with the first map, which takes the layer from here when its
    // plane is the same.
    std::string why;
    const auto projection = flowmap::geo::makeProjection(projection_, 0.0, why);
    layer = readFor(*source, projection.get(), error);
  }
  if (!layer) {
    window_.reportError(error);
    syncMenus();
    return false;
  }
  // Stored only after a successful read, so a failed choice leaves the earlier basemap in place.
  basemap_ = source;
  basemapKey_ = nameOrPath;
  // With no map, the layer stays only in readFor's cache, for the first map to take.
  if (window_.shownMap() != nullptr) window_.showBasemap(std::move(layer));
  syncMenus();
  return true;
}

bool MapGeography::chooseProjection(const QString& name) {
  std::string message;
  const auto choice = flowmap::geo::parseProjection(toLocal(name), message);
  if (!choice) {
    window_.reportError(fromLocal(message));
    syncMenus();
    return false;
  }
  // Choosing the same projection again doesn't reopen the map.
  if (*choice == projection_) {
    syncMenus();
    return true;
  }
  using Kind = flowmap::geo::ProjectionChoice::Kind;
  const flowmap::geo::ProjectionChoice former = projection_;
  projection_ = *choice;
  // The new projection is stored before reopening and put back if the reopen fails, so projection_
  // keeps matching the map on screen.
  if (window_.shownMap() != nullptr && !window_.reopenMap()) {
    projection_ = former;
    syncMenus();
    return false;
  }
  // A projected plane has true proportions; longitude and latitude drawn as they are need the
  // vertical stretch.
  if ((former.kind == Kind::None) != (projection_.kind == Kind::None)) {
    // Only a switch between None and a projection changes the stretch. Switching to None restores
    // ViewState's default scaleY, and switching to a projection sets it to 1.0. Going from Equal
    // Earth to Web Mercator leaves it as it is.
    window_.setVerticalScale(projection_.kind == Kind::None ? flowmap::ViewState{}.scaleY : 1.0f);
  }
  syncMenus();
  return true;
}
