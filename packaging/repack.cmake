# Run by cpack after it has written the packages of a generator: each is
# made anew by repack.sh, so that the same sources give the same package.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  execute_process(COMMAND ${CPACK_WEAPON_SOURCE_DIR}/packaging/repack.sh
    ${package} ${CPACK_WEAPON_SOURCE_DIR} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
