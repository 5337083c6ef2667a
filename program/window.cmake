# The window: the setup window, the main window and start-up, on Qt 6 Widgets.
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)

# The desktop seam (boxes, dialogs, the error guard, texts of the controls):
# shared with the other desktop programs.
add_library(brivano_gui STATIC ${CMAKE_CURRENT_SOURCE_DIR}/Gui.cpp ${CMAKE_CURRENT_SOURCE_DIR}/Gui.h)
target_include_directories(brivano_gui PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(brivano_gui PUBLIC brivano_core Qt6::Widgets)

file(GLOB _ui_src CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/dlgSetup*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Unit1*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/TrafficPane*.cpp)
add_library(brivano_ui STATIC ${_ui_src}
  ${CMAKE_CURRENT_SOURCE_DIR}/dlgSetup.h
  ${CMAKE_CURRENT_SOURCE_DIR}/TrafficPane.h
  ${CMAKE_CURRENT_SOURCE_DIR}/Unit1.h)
set_target_properties(brivano_ui PROPERTIES AUTOMOC ON)
target_include_directories(brivano_ui PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(brivano_ui PUBLIC brivano_core brivano_gui brivano_serial_real Qt6::Widgets)

# The program; libserlink.so is found through the build RPATH.
add_executable(brivano main.cpp)
target_link_libraries(brivano PRIVATE brivano_ui)
