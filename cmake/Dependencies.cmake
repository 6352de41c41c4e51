# Every third-party library comes from Debian packages listed in scripts/packages.txt.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(tsl-robin-map REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)
find_package(pugixml REQUIRED)
# Independent decoders and the GL stack that the renderer's tests and benchmarks compare against.
find_package(astcenc REQUIRED)
find_library(SQUISH_LIBRARY NAMES squish REQUIRED)
find_path(SQUISH_INCLUDE_DIR squish.h REQUIRED)
find_library(EGL_LIBRARY NAMES EGL REQUIRED)
find_library(GLES_LIBRARY NAMES GLESv2 REQUIRED)
# The desktop window and its GL ES context; the GL entry points are resolved through GLFW, not linked.
pkg_check_modules(GLFW REQUIRED IMPORTED_TARGET glfw3)
# Sound output and the decoders behind it.
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
# System-font text: fontconfig finds the installed face for a family name.
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
# The public-suffix list, so that a cookie cannot claim a whole top-level domain.
pkg_check_modules(PSL REQUIRED IMPORTED_TARGET libpsl)
# llhttp comes as C sources (node-llhttp) and is compiled into the build.
find_path(LLHTTP_INCLUDE_DIR llhttp.h PATHS /usr/share/include/llhttp REQUIRED NO_DEFAULT_PATH)
find_path(LLHTTP_SOURCE_DIR llhttp.c PATHS /usr/share/llhttp REQUIRED NO_DEFAULT_PATH)
# Image decoding.
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
# Rigid-body physics of the game world.
find_library(CHIPMUNK_LIBRARY NAMES chipmunk REQUIRED)
