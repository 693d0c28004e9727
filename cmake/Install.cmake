# What an installed Tagwright needs: the version the programs report, and the install rules
# (programs, help, desktop entry, icons, AppStream metadata, manual pages) with the Debian
# package built from them by `cpack -G DEB` (packaging/README.md lists the files).
include(GNUInstallDirs)

target_compile_definitions(tagwright-tag PRIVATE TW_VERSION="${PROJECT_VERSION}")
target_compile_definitions(tagwright_tag_test PRIVATE TW_PROJECT_VERSION="${PROJECT_VERSION}")
