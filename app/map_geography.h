#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "geo/basemap.h"
#include "geo/projection.h"
#include "scene/basemap_layer.h"
#include "scene/open_map.h"

class QAction;
class QActionGroup;
class QMenu;
class QWidget;

// The viewer's geography: the View menu's Basemap and Projection choices, what a map is
// opened with, and the basemap drawn under the map on screen. Whatever cannot be read or
// projected is reported, and the choice, the map and its basemap stay as they were.
class MapGeography : public QObject {
  Q_OBJECT

 public:
  // What the geography asks of the window: reopen the map on screen with the current
  // projection (false, having reported why, when it cannot), show a basemap, report an error.
  struct Window {
    std::function<bool()> reopenMap;
    std::function<const flowmap::LaidOutMap*()> shownMap;
    std::function<void(std::shared_ptr<const flowmap::BasemapLayer>)> showBasemap;
    std::function<void(float)> setVerticalScale;
    std::function<void(const QString&)> reportError;
  };

  MapGeography(Window window, QWidget* dialogParent);

  // Fills the View menu: Basemap (None, World Countries, US States, From File…) and Projection
  // (None, Equal Earth, Albers Equal Area (conterminous US), Web Mercator, Other…).
  void populateViewMenu(QMenu* view);

  // How to open a map now: the scene's options with the chosen projection.
  flowmap::OpenOptions openOptions(const flowmap::SceneOptions& scene) const;
  // A map has been shown: draws the chosen basemap in its plane. False, with the error
  // reported and no basemap shown, when the basemap cannot be drawn there.
  bool mapShown(const flowmap::LaidOutMap& map);

  // Chooses a basemap ("world", "us-states", a file) or none (an empty text). False, with the
  // error reported and the former choice kept, when it cannot be read.
  bool chooseBasemap(const QString& nameOrPath);
  // Chooses a projection ("none", "equal-earth", "albers-us", "web-mercator" or a PROJ string
  // or EPSG code) and reopens the map on screen in it. False, with the error reported and the
  // former projection kept, when it is unknown or the map cannot be projected.
  bool chooseProjection(const QString& name);

  const flowmap::geo::ProjectionChoice& projection() const { return projection_; }
  // The basemap as flowmap-export's --basemap takes it: a bundled one by name, a file by its
  // absolute path; empty for none.
  std::string basemapArgument() const;
  const std::optional<flowmap::geo::BasemapSource>& basemap() const { return basemap_; }
  QMenu* basemapMenu() const { return basemapMenu_; }
  QMenu* projectionMenu() const { return projectionMenu_; }

  // Replace the dialogs of From File… and Other…: return the answer, or an empty text for
  // "cancel".
  void setBasemapFileChooser(std::function<QString()> chooser) {
    basemapFileChooser_ = std::move(chooser);
  }
  void setProjectionPrompt(std::function<QString()> prompt) {
    projectionPrompt_ = std::move(prompt);
  }
  // Where the bundled basemaps are; by default beside the program.
  void setBasemapDirectory(const std::string& directory) { basemapDirectory_ = directory; }

 private:
  // The basemap in a plane (null: the file's own coordinates), read once per file and plane.
  std::shared_ptr<const flowmap::BasemapLayer> readFor(const flowmap::geo::BasemapSource& source,
                                                       const flowmap::PlaneProjection* plane,
                                                       QString& error);
  // Ticks the menu entries that stand for the current choices.
  void syncMenus();

  Window window_;
  QWidget* dialogParent_;
  flowmap::geo::ProjectionChoice projection_;
  std::optional<flowmap::geo::BasemapSource> basemap_;
  QString basemapKey_;  // the name or path the basemap was chosen by

  QMenu* basemapMenu_ = nullptr;
  QMenu* projectionMenu_ = nullptr;
  QActionGroup* basemapGroup_ = nullptr;
  QActionGroup* projectionGroup_ = nullptr;
  std::function<QString()> basemapFileChooser_;
  std::function<QString()> projectionPrompt_;
  std::string basemapDirectory_ = flowmap::geo::bundledBasemapDirectory();
  // The layer last read, and the file and plane it was read for.
  std::string readKey_;
  std::shared_ptr<const flowmap::BasemapLayer> readLayer_;
};
