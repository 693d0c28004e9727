# What an installed Tagwright needs: the version the programs report, the install rules and the
# Debian package built from them (`cpack -G DEB`, or scripts/make-deb.sh). Installed layout, under
# the prefix:
#   bin/tagwright, bin/tagwright-tag
#   share/tagwright/help/ and share/tagwright/orbelhelp.chm (when chmcmd was found): F1 looks
#       beside the executable first, then in ../share/tagwright/ from it
#   share/applications/org.tagwright.Tagwright.desktop
#   share/metainfo/org.tagwright.Tagwright.metainfo.xml
#   share/icons/hicolor/{16x16,32x32,48x48,256x256}/apps/tagwright.png, scalable/apps/tagwright.svg
#   share/man/man1/tagwright.1.gz, tagwright-tag.1.gz
#   share/doc/tagwright/copyright, share/doc/tagwright/changelog.gz
# The target tw_installed builds everything these rules install, for a build that does not build
# all (scripts/make-deb.sh).
include(GNUInstallDirs)

target_compile_definitions(tagwright-tag PRIVATE TW_VERSION="${PROJECT_VERSION}")
target_compile_definitions(tagwright_tag_test PRIVATE TW_PROJECT_VERSION="${PROJECT_VERSION}")

set(tw_packaging ${PROJECT_SOURCE_DIR}/packaging)
set(tw_icons ${PROJECT_SOURCE_DIR}/src/resources/icons/128)

install(TARGETS tagwright tagwright-tag RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The help is not optional: an install without the pages F1 opens fails instead of leaving them
# out. The help file is installed when chmcmd was there to compile it (help/CMakeLists.txt).
install(DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/help DESTINATION ${CMAKE_INSTALL_DATADIR}/tagwright)
set(tw_installed_targets tagwright tagwright-tag tw_help_pages tw_man tw_doc)
if(TARGET tw_help)
    install(FILES ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/orbelhelp.chm
        DESTINATION ${CMAKE_INSTALL_DATADIR}/tagwright)
    list(APPEND tw_installed_targets tw_help)
endif()
install(FILES ${tw_packaging}/org.tagwright.Tagwright.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${tw_packaging}/org.tagwright.Tagwright.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 32 48 256)
    install(FILES ${tw_icons}/${size}.png RENAME tagwright.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${tw_icons}/scalable.svg RENAME tagwright.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Manual pages, compressed as Debian installs them.
set(tw_man_pages)
foreach(page tagwright.1 tagwright-tag.1)
    set(compressed ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${compressed}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
        COMMAND gzip -9 -n -c ${tw_packaging}/man/${page} > ${compressed}
        DEPENDS ${tw_packaging}/man/${page}
        VERBATIM)
    list(APPEND tw_man_pages ${compressed})
endforeach()
add_custom_target(tw_man ALL DEPENDS ${tw_man_pages})
install(FILES ${tw_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The copyright in Debian's machine-readable format and the changelog, compressed as Debian
# policy asks (gzip -9n: no name or time stamp, so the same text gives the same bytes).
set(tw_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/tagwright)
set(tw_changelog ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz)
add_custom_command(OUTPUT ${tw_changelog}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/doc
    COMMAND gzip -9 -n -c ${tw_packaging}/changelog > ${tw_changelog}
    DEPENDS ${tw_packaging}/changelog
    VERBATIM)
add_custom_target(tw_doc ALL DEPENDS ${tw_changelog})
install(FILES ${tw_packaging}/copyright ${tw_changelog} DESTINATION ${tw_doc_dir})

add_custom_target(tw_installed DEPENDS ${tw_installed_targets})

# The Debian package: dependencies from the libraries the programs link (dpkg-shlibdeps), Qt's
# platform plugins (loaded at run time, so no library names them), and fonts that cover the
# scripts music file names are written in.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tagwright)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The project has no mail address of its own; the default is one in the reserved .invalid domain
# (RFC 6761), which Debian's field syntax accepts and no mail server delivers to anyone. Whoever
# publishes the package sets their own with -DTW_PACKAGE_MAINTAINER="Name <address>".
set(TW_PACKAGE_MAINTAINER "Tagwright developers <tagwright@users.noreply.invalid>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${TW_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TW_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "edit the tags of Windows Media Audio and MP3 files in bulk")
# Lines of at most 80 characters, as Debian's control format asks.
set(CPACK_PACKAGE_DESCRIPTION
    "Tagwright lists the .wma, .asx and .mp3 files of a folder in one sortable\n\
table and edits their tags in bulk: write fields into many files, fill tags\n\
from file names, rename files from their tags, correct letter case, clean file\n\
names, remove tags, and take the last command back. tagwright-tag reads, writes\n\
and exports tags from the command line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# The online lookup checks the server's certificate against the system's authorities.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-core, fonts-noto-cjk, fonts-cantarell, ca-certificates")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xchm")
include(CPack)
