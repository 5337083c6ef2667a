# The Windows zip (cpack -G ZIP in the cross-build folder): the programs and
# serlink.dll in bin/ (the C and C++ runtimes are linked in), the stream
# profiles where the programs look for them (bin/../share/brivano/streams),
# the example profile, the guide and the licence.  Nothing else is needed on
# the machine.
install(FILES $<TARGET_FILE:serlink> DESTINATION bin)
foreach(_tool IN ITEMS brivano-run brivano-ports brivano-alb2bin)
  if(TARGET ${_tool})
    install(TARGETS ${_tool} RUNTIME DESTINATION bin)
  endif()
endforeach()
if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/streams)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/streams/ DESTINATION share/brivano/streams FILES_MATCHING PATTERN "*.ald")
endif()
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/examples/vs.ald ${PROJECT_SOURCE_DIR}/docs/guide.md DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME brivano)
set(CPACK_PACKAGE_FILE_NAME brivano-${PROJECT_VERSION}-windows-x64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR})
include(CPack)
