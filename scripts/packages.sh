# Debian packages the project needs, by purpose. Sourced by the other scripts.
TW_BUILD_PACKAGES="cmake ninja-build g++ pkg-config libicu-dev libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev libxkbcommon-dev fonts-cantarell clang-format fp-utils"
TW_RUN_PACKAGES="xvfb xauth imagemagick twm x11-utils fonts-noto-core fonts-noto-cjk ca-certificates"
TW_TEST_PACKAGES="ffmpeg python3-mutagen xvfb xauth dbus-daemon openbox wmctrl xdotool x11-utils fonts-noto-core fonts-noto-cjk desktop-file-utils appstream man-db dpkg-dev file lintian dosfstools fusefat"
TW_BENCH_PACKAGES="ffmpeg python3-mutagen libtag1-dev hyperfine time libfuse3-dev fuse3"
TW_FUZZ_PACKAGES="clang libclang-rt-14-dev"
# Building the Debian package (scripts/make-deb.sh): dpkg-shlibdeps, and file, which CPack uses to
# find the programs whose libraries are dependencies.
TW_PACKAGE_PACKAGES="dpkg-dev file"
