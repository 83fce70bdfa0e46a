# The Debian package velta-station: install rules and CPack. The programs and the libraries
# they load live together in /usr/lib/velta (as in the build's bin folder, so every program finds
# what it loads beside itself, through an $ORIGIN run path); /usr/bin holds links to the programs;
# data (the label preview renderer, the PLC simulator, the dashboard's service) goes to
# /usr/share/velta and the system's folders. Nothing installed points into the source tree.
include(GNUInstallDirs)
# packing installs what is built; it does not build the whole tree (tests, benchmarks) first
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

set(VELTA_DIR_PROGRAMAS lib/velta)
set(VELTA_DIR_DADOS share/velta)

set(velta_programas velta-host velta-erpdb velta-monitor velta-linesim velta-labelprinter)
set(velta_bibliotecas velta_platform velta_db velta_erpdb velta_metricas velta_producao)
if(TARGET wtclient)
  list(APPEND velta_bibliotecas wtclient)
endif()
set_target_properties(${velta_programas} ${velta_bibliotecas} PROPERTIES INSTALL_RPATH "\$ORIGIN")
install(TARGETS ${velta_programas} RUNTIME DESTINATION ${VELTA_DIR_PROGRAMAS} COMPONENT velta)
install(TARGETS ${velta_bibliotecas} LIBRARY DESTINATION ${VELTA_DIR_PROGRAMAS} COMPONENT velta)
foreach(programa ${velta_programas})
  install(CODE "file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    execute_process(COMMAND \${CMAKE_COMMAND} -E create_symlink ../lib/velta/${programa}
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${programa}\")" COMPONENT velta)
endforeach()

# the label preview renderer and the PLC simulator, with their pinned npm packages
install(DIRECTORY ${CMAKE_SOURCE_DIR}/apps/velta-labelprinter/previa/ DESTINATION ${VELTA_DIR_DADOS}/previa
        COMPONENT velta PATTERN ".gitignore" EXCLUDE PATTERN ".package-lock.json" EXCLUDE PATTERN ".npmignore" EXCLUDE)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/apps/velta-plcsim/ DESTINATION ${VELTA_DIR_DADOS}/plcsim
        COMPONENT velta PATTERN ".gitignore" EXCLUDE PATTERN ".package-lock.json" EXCLUDE PATTERN ".npmignore" EXCLUDE)

# the dashboard as a service, and the package's documents
install(FILES ${CMAKE_CURRENT_LIST_DIR}/velta-monitor.service DESTINATION /lib/systemd/system COMPONENT velta)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/velta-monitor.default DESTINATION /etc/default RENAME velta-monitor COMPONENT velta)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION share/doc/velta-station COMPONENT velta)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/README DESTINATION share/doc/velta-station COMPONENT velta)
# a manual page per program, compressed as Debian's policy asks
set(paginas_manual)
foreach(programa ${velta_programas})
  set(pagina ${CMAKE_BINARY_DIR}/pacote/man/${programa}.1.gz)
  add_custom_command(OUTPUT ${pagina}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/pacote/man
    COMMAND gzip -9n -c ${CMAKE_CURRENT_LIST_DIR}/man/${programa}.1 > ${pagina}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/man/${programa}.1)
  list(APPEND paginas_manual ${pagina})
endforeach()
add_custom_target(velta_paginas_manual ALL DEPENDS ${paginas_manual})
install(FILES ${paginas_manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT velta)
set(changelog ${CMAKE_BINARY_DIR}/pacote/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/pacote
  COMMAND gzip -9n -c ${CMAKE_CURRENT_LIST_DIR}/changelog > ${changelog}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog)
add_custom_target(velta_changelog ALL DEPENDS ${changelog})
install(FILES ${changelog} DESTINATION share/doc/velta-station COMPONENT velta)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velta-station)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Velta <suporte@velta.com.br>")
set(CPACK_PACKAGE_VENDOR "Velta")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "automated-production station of the Velta meat-processing ERP")
set(CPACK_PACKAGE_DESCRIPTION "The station library that the ERP host loads, velta-host, the ERP database\n\
stand-in velta-erpdb, the supervisor's dashboard velta-monitor (a systemd\n\
service), the packing-line equipment simulators and the virtual label printer\n\
with its preview renderer.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
# The shared-library dependencies are found by scripts/package (dpkg-shlibdeps on the programs and
# libraries only), which passes them in; CPack's own search would ask `file` about every one of
# the thousands of files of the npm packages.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "nodejs, adduser")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${CMAKE_CURRENT_LIST_DIR}/conffiles;${CMAKE_CURRENT_LIST_DIR}/postinst;${CMAKE_CURRENT_LIST_DIR}/prerm;${CMAKE_CURRENT_LIST_DIR}/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL velta)
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};velta;/")
set(CPACK_PACKAGE_FILE_NAME "velta-station_${PROJECT_VERSION}_amd64")
include(CPack)
