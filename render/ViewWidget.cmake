# GLWidget, the Qt OpenGL view of the viewer.
find_package(Qt6 REQUIRED COMPONENTS Widgets OpenGLWidgets OpenGL)
find_package(OpenGL REQUIRED)

add_library(flowmap_view ${CMAKE_CURRENT_LIST_DIR}/glwidget.cpp ${CMAKE_CURRENT_LIST_DIR}/glwidget.h)
set_target_properties(flowmap_view PROPERTIES AUTOMOC ON)
target_link_libraries(flowmap_view
  PUBLIC Qt6::Widgets Qt6::OpenGLWidgets Qt6::OpenGL flowmap_scene
  PRIVATE flowmap_gl flowmap_data flowmap_tree OpenGL::GL flowmap_warnings)
