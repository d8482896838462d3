# pexa_library(<folder> [DEPENDS <pexa libraries>] [QT <Qt components>] [LINK <other libraries>])
#
# Builds src/<folder> (its .cpp, .h, .ui and .qrc files) into the static library pexa_<folder>.
# Sources include headers as "<folder>/<file>.h". The library's include directory holds only its own
# folder (a link to it), so "ui/screen.h" is found from a library only when that library names
# pexa_ui among what it depends on, directly or through another library.
function(pexa_library folder)
  cmake_parse_arguments(ARG "" "" "DEPENDS;QT;LINK" ${ARGN})
  set(dir ${PROJECT_SOURCE_DIR}/src/${folder})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h ${dir}/*.ui ${dir}/*.qrc)
  set(target pexa_${folder})
  add_library(${target} STATIC ${sources})

  if(WIN32)
    # No links without developer mode on Windows: there every library sees the whole tree, and the
    # Linux build keeps the layers honest.
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  else()
    set(include_root ${CMAKE_BINARY_DIR}/include/${folder})
    file(MAKE_DIRECTORY ${include_root})
    file(CREATE_LINK ${dir} ${include_root}/${folder} SYMBOLIC)
    target_include_directories(${target} PUBLIC ${include_root})
  endif()

  set(qt_targets)
  foreach(component ${ARG_QT})
    list(APPEND qt_targets Qt6::${component})
  endforeach()
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS} ${qt_targets} ${ARG_LINK})
endfunction()
