# Installation and the two Debian packages (scripts/package runs cpack): component "cli" is the
# package tavori-cli, component "devplatform" the package tavori-devplatform.
include(GNUInstallDirs)

# The version is the program's own (project() in CMakeLists.txt).
set(TAVORI_VERSION ${PROJECT_VERSION})

set(TAVORI_MAINTAINER "Seed 490bfefa maintainers <maintainers@users.noreply.c-seed-490bfefa.example>")
set(TAVORI_PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)

# Each package carries a Debian changelog; its date honours SOURCE_DATE_EPOCH.
string(TIMESTAMP TAVORI_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(TAVORI_CHANGELOGS)
foreach(package tavori-cli tavori-devplatform)
  set(TAVORI_PACKAGE ${package})
  set(changelog ${TAVORI_PACKAGING_DIR}/${package}/changelog)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${changelog} @ONLY)
  add_custom_command(OUTPUT ${changelog}.gz
    COMMAND gzip -9nf -k ${changelog}
    DEPENDS ${changelog}
    VERBATIM)
  list(APPEND TAVORI_CHANGELOGS ${changelog}.gz)
endforeach()
add_custom_target(packaging_changelogs ALL DEPENDS ${TAVORI_CHANGELOGS})

# tavori-cli: the program, its completion scripts (written by the built program), its man pages,
# README and copyright.
install(TARGETS tavori-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)

# Each program's completion scripts are written by the built program from its own declaration,
# and installed where bash, zsh and fish look for them.
set(TAVORI_COMPLETIONS_DIR ${CMAKE_BINARY_DIR}/completions)
add_custom_target(completions ALL)
function(tavori_install_completions program component)
  set(files
    bash ${TAVORI_COMPLETIONS_DIR}/${program} bash-completion/completions
    zsh ${TAVORI_COMPLETIONS_DIR}/_${program} zsh/vendor-completions
    fish ${TAVORI_COMPLETIONS_DIR}/${program}.fish fish/vendor_completions.d)
  set(outputs)
  while(files)
    list(POP_FRONT files shell output destination)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DSHELL_NAME=${shell}
              -DOUTPUT=${output} -P ${CMAKE_SOURCE_DIR}/cmake/write_completion.cmake
      DEPENDS ${program} ${CMAKE_SOURCE_DIR}/cmake/write_completion.cmake
      COMMENT "Writing the ${shell} completion of ${program}"
      VERBATIM)
    list(APPEND outputs ${output})
    install(FILES ${output} DESTINATION ${CMAKE_INSTALL_DATADIR}/${destination}
      COMPONENT ${component})
  endwhile()
  add_custom_target(${program}_completions DEPENDS ${outputs})
  add_dependencies(completions ${program}_completions)
endfunction()
tavori_install_completions(tavori-cli cli)

# The man pages come from the man_pages target (into man/man1); Debian ships them gzipped. The
# check runs once the whole project is read, wherever man_pages is declared.
function(tavori_install_man_pages)
  if(NOT TARGET man_pages)
    return()
  endif()
  set(pages ${CMAKE_BINARY_DIR}/man/man1)
  set(gzipped ${CMAKE_BINARY_DIR}/man/gz)
  add_custom_target(man_pages_gzipped ALL
    COMMAND ${CMAKE_COMMAND} -DPAGES=${pages} -DGZIPPED=${gzipped}
            -P ${CMAKE_SOURCE_DIR}/cmake/gzip_man_pages.cmake
    COMMENT "Gzipping the man pages"
    VERBATIM)
  add_dependencies(man_pages_gzipped man_pages)
  install(DIRECTORY ${gzipped}/ DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT cli
    FILES_MATCHING PATTERN "*.1.gz")
endfunction()
cmake_language(DEFER CALL tavori_install_man_pages)

set(TAVORI_INSTALLED_README ${TAVORI_PACKAGING_DIR}/tavori-cli/README.md)
add_custom_command(OUTPUT ${TAVORI_INSTALLED_README}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_SOURCE_DIR}/README.md
          -DOUTPUT=${TAVORI_INSTALLED_README} -P ${CMAKE_SOURCE_DIR}/cmake/installed_readme.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/cmake/installed_readme.cmake
  VERBATIM)
add_custom_target(installed_readme ALL DEPENDS ${TAVORI_INSTALLED_README})
install(FILES ${TAVORI_INSTALLED_README} packaging/copyright
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tavori-cli COMPONENT cli)
install(FILES ${TAVORI_PACKAGING_DIR}/tavori-cli/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tavori-cli COMPONENT cli)

# tavori-devplatform: the program and tavori-local, which runs it with a nats-server of its own,
# with tavori-local's completion scripts;
# the catalog that --local starts from and the sample workflow, both where the program looks
# for them (../share/tavori-devplatform); their man pages, README and copyright.
if(TARGET tavori-devplatform)
  install(TARGETS tavori-devplatform tavori-local RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    COMPONENT devplatform)
  tavori_install_completions(tavori-local devplatform)
  file(GLOB TAVORI_SAMPLE_WORKFLOWS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/local/hello-world.*)
  install(FILES devplatform/data/catalog.json ${TAVORI_SAMPLE_WORKFLOWS}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/tavori-devplatform COMPONENT devplatform)
  # The pages name the installed paths, with hyphens that roff prints as typed.
  set(VERSION ${TAVORI_VERSION})
  string(REPLACE "-" "\\-" INSTALLED_CATALOG
    ${CMAKE_INSTALL_FULL_DATADIR}/tavori-devplatform/catalog.json)
  string(REPLACE "-" "\\-" INSTALLED_DOCS ${CMAKE_INSTALL_FULL_DATADIR}/doc/tavori-devplatform)
  set(pages)
  foreach(program tavori-devplatform tavori-local)
    set(page ${TAVORI_PACKAGING_DIR}/tavori-devplatform/${program}.1)
    configure_file(packaging/${program}.1.in ${page} @ONLY)
    add_custom_command(OUTPUT ${page}.gz
      COMMAND gzip -9nf -k ${page}
      DEPENDS ${page}
      VERBATIM)
    list(APPEND pages ${page}.gz)
  endforeach()
  add_custom_target(devplatform_man_pages ALL DEPENDS ${pages})
  install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT devplatform)
  install(FILES devplatform/README.md packaging/copyright
    ${TAVORI_PACKAGING_DIR}/tavori-devplatform/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tavori-devplatform COMPONENT devplatform)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavori-cli)
set(CPACK_PACKAGE_VERSION ${TAVORI_VERSION})
set(CPACK_PACKAGE_CONTACT "${TAVORI_MAINTAINER}")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/dist)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_COMPONENTS_ALL cli)
if(TARGET tavori-devplatform)
  list(APPEND CPACK_COMPONENTS_ALL devplatform)
endif()
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TAVORI_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

set(CPACK_DEBIAN_CLI_PACKAGE_NAME tavori-cli)
set(CPACK_DEBIAN_CLI_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_CLI_PACKAGE_SECTION utils)
# The keyring (TAVORI_CREDENTIAL_STORE=keyring) opens libsecret at run time, which
# dpkg-shlibdeps cannot see: it is recommended, and without it only the keyring is refused.
set(CPACK_DEBIAN_CLI_PACKAGE_RECOMMENDS libsecret-1-0)
# Lines of the long descriptions stay within 80 columns once dpkg indents them.
set(CPACK_COMPONENT_CLI_DESCRIPTION "command-line client of the Tavori platform
tavori-cli lists, describes, uploads and runs the DevOps workflows,
actions, secrets, policies and events of an organization on the Tavori
platform. One invocation runs one command: it turns the command into one
JSON request sent over NATS request/reply, waits for the single reply and
prints it. Completions for bash, zsh and fish are included.")

set(CPACK_DEBIAN_DEVPLATFORM_PACKAGE_NAME tavori-devplatform)
set(CPACK_DEBIAN_DEVPLATFORM_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_DEVPLATFORM_PACKAGE_SECTION net)
# tavori-local runs the local platform's own NATS server.
set(CPACK_DEBIAN_DEVPLATFORM_PACKAGE_DEPENDS nats-server)
set(CPACK_COMPONENT_DEVPLATFORM_DESCRIPTION "local stand-in for the Tavori platform
tavori-devplatform answers the requests of tavori-cli on a NATS server,
so that the client can be tried and tested without the hosted platform.
With --local it keeps a catalog of workflows, secrets, policies, action
stores and events per organization, starting from the catalog shipped in
/usr/share/tavori-devplatform, and signs users in; with --script it
replies with given bytes, for tests. tavori-local starts it with a
nats-server of its own on 127.0.0.1, NATS identities made for the user,
and prints the two lines that sign tavori-cli in. Completions of
tavori-local for bash, zsh and fish are included.")

include(CPack)
