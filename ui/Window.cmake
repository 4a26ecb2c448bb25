# The main window class; its layout and the program's icon are compiled in as Qt resources.
add_library(vellomar_window STATIC ${CMAKE_CURRENT_LIST_DIR}/TForm1.h ${CMAKE_CURRENT_LIST_DIR}/TForm1.cpp)
target_link_libraries(vellomar_window PUBLIC vellomar_command vellomar_platform)
set_target_properties(vellomar_window PROPERTIES AUTOMOC ON AUTOUIC OFF)
set(VELLOMAR_ICON ${PROJECT_SOURCE_DIR}/app/icons/MAINICON.png)
set_source_files_properties(${VELLOMAR_ICON} PROPERTIES QT_RESOURCE_ALIAS MAINICON)
qt_add_resources(vellomar_window vellomar_window_resources PREFIX "/" FILES TForm1.ui ${VELLOMAR_ICON})
