# pexa_library(<folder> [DEPENDS <pexa libraries>] [QT <Qt components>] [LINK <other libraries>]
#              [EXCLUDE <file names>])
#
# Builds src/<folder> (its .cpp, .h, .ui and .qrc files, but those EXCLUDE names) into the static
# library pexa_<folder>. Without Qt's SVG support, the SVG pictures of its resource files are packed as
# PNG (see pexa_png_resources).
# Sources include headers as "<folder>/<file>.h". The library's include directory holds only its own
# folder (a link to it), so "ui/screen.h" is found from a library only when that library names
# pexa_ui among what it depends on, directly or through another library.
function(pexa_library folder)
  cmake_parse_arguments(ARG "" "" "DEPENDS;QT;LINK;EXCLUDE" ${ARGN})
  set(dir ${PROJECT_SOURCE_DIR}/src/${folder})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h ${dir}/*.ui)
  file(GLOB resources CONFIGURE_DEPENDS ${dir}/*.qrc)
  foreach(name ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${dir}/${name})
    list(REMOVE_ITEM resources ${dir}/${name})
  endforeach()
  set(target pexa_${folder})
  if(PEXA_SVG_AS_PNG)
    foreach(qrc ${resources})
      pexa_png_resources(${qrc} packed)
      list(APPEND sources ${packed})
    endforeach()
  else()
    list(APPEND sources ${resources})
  endif()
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

# pexa_png_resources(<qrc> <variable>): the resource file <qrc> compiled with each SVG picture drawn as
# a 256-pixel PNG on the build machine, packed under its own .svg name (Qt reads a picture by its
# content when no plugin claims the name's suffix). The resource keeps its name, so Q_INIT_RESOURCE
# is unchanged. Sets <variable> to the compiled source.
function(pexa_png_resources qrc variable)
  find_program(PEXA_RSVG_CONVERT rsvg-convert REQUIRED)
  get_filename_component(qrc_dir ${qrc} DIRECTORY)
  get_filename_component(qrc_name ${qrc} NAME)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/png_resources)
  file(READ ${qrc} text)
  string(REGEX MATCHALL "<file[^>]*>[^<]+</file>" entries "${text}")
  foreach(entry ${entries})
    string(REGEX REPLACE "^<file[^>]*>([^<]+)</file>$" "\\1" file "${entry}")
    if(NOT file MATCHES "\\.svg$")
      continue()
    endif()
    set(alias ${file})
    if(entry MATCHES "alias=\"([^\"]+)\"")
      set(alias ${CMAKE_MATCH_1})
    endif()
    set(png ${out_dir}/${file}.png)
    get_filename_component(png_dir ${png} DIRECTORY)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${png_dir}
      COMMAND ${PEXA_RSVG_CONVERT} -w 256 -h 256 -o ${png} ${qrc_dir}/${file}
      DEPENDS ${qrc_dir}/${file} VERBATIM)
    string(REPLACE "${entry}" "<file alias=\"${alias}\">${png}</file>" text "${text}")
  endforeach()
  # Pictures that stay as they are are found from the new file's folder.
  string(REGEX REPLACE "<file>([^<]+)</file>" "<file alias=\"\\1\">${qrc_dir}/\\1</file>" text "${text}")
  string(REGEX REPLACE "(<file alias=\"[^\"]+\">)([^/<][^<]*)</file>" "\\1${qrc_dir}/\\2</file>" text "${text}")
  file(MAKE_DIRECTORY ${out_dir})
  file(CONFIGURE OUTPUT ${out_dir}/${qrc_name} CONTENT "${text}")
  qt_add_resources(compiled ${out_dir}/${qrc_name})
  set(${variable} ${compiled} PARENT_SCOPE)
endfunction()
