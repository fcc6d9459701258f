# Read by cpack for each package it makes: which components that package
# holds, and where.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_ALL program documents debian)
elseif(CPACK_GENERATOR STREQUAL "TGZ")
  set(CPACK_COMPONENTS_ALL ${CPACK_WEAPON_ARCHIVE_PROGRAM} documents licence)
else()
  set(CPACK_COMPONENTS_ALL program licence)
endif()
# A Linux archive unpacks into one folder that holds bin/ and share/, ready
# to be copied into /usr/local or used where it lies.
if(CPACK_GENERATOR STREQUAL "TGZ")
  set(CPACK_PACKAGING_INSTALL_PREFIX "")
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
