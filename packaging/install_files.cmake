# Run by `cmake --install` (and CPack) for one component: the paths depend on the prefix of
# the install, which is known only then. A prefix of /usr puts the systemd unit in /lib and the
# environment file in /etc, as a Debian package has them; any other prefix keeps both inside it.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(etc /etc)
  set(units /lib/systemd/system)
else()
  set(etc ${CMAKE_INSTALL_PREFIX}/etc)
  set(units ${CMAKE_INSTALL_PREFIX}/lib/systemd/system)
endif()
set(work ${STERN_PACKAGING_BINARY}/staged-${STERN_COMPONENT})
file(MAKE_DIRECTORY ${work})

# Manual pages and the changelog gzipped without a time stamp, as Debian wants them.
foreach(page IN LISTS STERN_MAN_PAGES)
  execute_process(COMMAND gzip -9nc ${STERN_PACKAGING}/${page} OUTPUT_FILE ${work}/${page}.gz
                  COMMAND_ERROR_IS_FATAL ANY)
  file(INSTALL ${work}/${page}.gz DESTINATION ${CMAKE_INSTALL_PREFIX}/${STERN_DATADIR}/man/man6
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
execute_process(COMMAND gzip -9nc ${STERN_PACKAGING_BINARY}/changelog OUTPUT_FILE ${work}/changelog.gz
                COMMAND_ERROR_IS_FATAL ANY)
file(INSTALL ${work}/changelog.gz ${STERN_PACKAGING}/debian/copyright
     DESTINATION ${CMAKE_INSTALL_PREFIX}/${STERN_DATADIR}/doc/${STERN_PACKAGE}
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

if(STERN_COMPONENT STREQUAL server)
  set(STERN_ENV_FILE ${etc}/default/sternhalma-server)
  set(STERN_SERVER_BINARY ${CMAKE_INSTALL_PREFIX}/${STERN_BINDIR}/sternhalma-server)
  configure_file(${STERN_PACKAGING}/sternhalma-server.service.in ${work}/sternhalma-server.service @ONLY)
  file(INSTALL ${work}/sternhalma-server.service DESTINATION ${units}
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  file(INSTALL ${STERN_PACKAGING}/sternhalma-server.default DESTINATION ${etc}/default
       RENAME sternhalma-server PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()
