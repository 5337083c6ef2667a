# The Windows zip (cpack -G ZIP in the cross-build folder).  It unpacks into
# the folder it is extracted to (C:\Brivano in the README), with at its top:
#   bin\            the programs and serlink.dll (C and C++ runtimes linked in),
#                   stripped, each with a version resource (and a manifest)
#   share\brivano\  the stream profiles (where the programs look for them,
#                   bin\..\share\brivano\streams) and the example profile
#   doc\            README.txt (the README's Windows section), the guide,
#                   the licence and the notices of everything linked in
#   include\, lib\  serlink.h and the import library (serlink.lib, serlink.def)
#                   for C programs
# Nothing else is needed on the machine.

# Version resources, and for the programs the manifest (the ANSI code page
# as UTF-8, run as the invoker).
set(_rc_dir ${PROJECT_BINARY_DIR}/windows-resources)
function(brivano_windows_resource target description)
  if(NOT TARGET ${target})
    return()
  endif()
  get_target_property(_type ${target} TYPE)
  set(BRIVANO_RC_NAME ${target})
  set(BRIVANO_RC_DESCRIPTION "${description}")
  set(BRIVANO_RC_VERSION ${PROJECT_VERSION}.0)
  if(_type STREQUAL "EXECUTABLE")
    set(BRIVANO_RC_FILE ${target}.exe)
    set(BRIVANO_RC_FILETYPE VFT_APP)
    configure_file(${CMAKE_CURRENT_SOURCE_DIR}/windows/app.manifest ${_rc_dir}/${target}.manifest @ONLY)
    set(BRIVANO_RC_MANIFEST "1 24 \"${_rc_dir}/${target}.manifest\"")   # 24: RT_MANIFEST
  else()
    set(BRIVANO_RC_FILE ${target}.dll)
    set(BRIVANO_RC_FILETYPE VFT_DLL)
    set(BRIVANO_RC_MANIFEST "")
  endif()
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/windows/version.rc.in ${_rc_dir}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${_rc_dir}/${target}.rc)
endfunction()
brivano_windows_resource(brivano-run "Brivano: ALDL runs from the console")
brivano_windows_resource(brivano-ports "Brivano: the COM ports a port number names")
brivano_windows_resource(brivano-alb2bin "Brivano: a .alb log of memory reads to an image")
brivano_windows_resource(serlink "Brivano's serial library")

# serlink.dll with its import library under a name both MinGW (-lserlink) and
# Microsoft's linker find, and the export list (lib /def:serlink.def makes a
# Microsoft import library from it).
set_target_properties(serlink PROPERTIES IMPORT_PREFIX "" IMPORT_SUFFIX ".lib")
target_link_options(serlink PRIVATE -Wl,--output-def,${PROJECT_BINARY_DIR}/serlink.def)
install(TARGETS serlink RUNTIME DESTINATION bin ARCHIVE DESTINATION lib)
install(FILES ${PROJECT_BINARY_DIR}/serlink.def DESTINATION lib)
install(FILES ${PROJECT_SOURCE_DIR}/serlink/serlink.h DESTINATION include)
foreach(_tool IN ITEMS brivano-run brivano-ports brivano-alb2bin)
  if(TARGET ${_tool})
    install(TARGETS ${_tool} RUNTIME DESTINATION bin)
  endif()
endforeach()
if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/streams)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/streams/ DESTINATION share/brivano/streams FILES_MATCHING PATTERN "*.ald")
endif()
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/examples/vs.ald DESTINATION share/brivano/examples)

# doc\README.txt: the README's Windows section, with CR LF for Notepad.
file(READ ${PROJECT_SOURCE_DIR}/README.md _readme)
string(FIND "${_readme}" "## On Windows" _from)
if(_from LESS 0)
  message(FATAL_ERROR "README.md has no \"## On Windows\" section for the zip's README.txt")
endif()
string(SUBSTRING "${_readme}" ${_from} -1 _windows)
string(SUBSTRING "${_windows}" 3 -1 _rest)
string(FIND "${_rest}" "\n## " _to)
if(_to GREATER_EQUAL 0)
  math(EXPR _to "${_to} + 3")
  string(SUBSTRING "${_windows}" 0 ${_to} _windows)
endif()
string(REPLACE "## On Windows" "# Brivano ${PROJECT_VERSION} on Windows" _windows "${_windows}")
string(STRIP "${_windows}" _windows)
string(APPEND _windows "\n\nThe user guide is doc\\guide.md; the licence and notices are in doc\\licenses.\n")
string(REPLACE "\n" "\r\n" _windows "${_windows}")
file(WRITE ${PROJECT_BINARY_DIR}/README.txt "${_windows}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_SOURCE_DIR}/docs/guide.md DESTINATION doc)

# The licence, and the notices of what is linked in (gathered into the
# dependencies' folder by scripts/build-windows.sh from Debian's copies).
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION doc/licenses RENAME LICENSE.txt)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/windows/NOTICES.txt DESTINATION doc/licenses)
set(_notices muparser utf8proc CLI11 mingw-w64 gcc-runtime)
foreach(_notice IN LISTS _notices)
  set(_file ${BRIVANO_WINDOWS_DEPS}/share/licenses/${_notice}.txt)
  if(NOT EXISTS ${_file})
    message(FATAL_ERROR "${_file} is missing: the zip must carry the notice of ${_notice} "
      "(scripts/build-windows.sh gathers the notices)")
  endif()
  install(FILES ${_file} DESTINATION doc/licenses)
endforeach()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME brivano)
set(CPACK_PACKAGE_FILE_NAME brivano-${PROJECT_VERSION}-windows-x64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR})
include(CPack)
