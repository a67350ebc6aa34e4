# Where the browser build finds its libraries: the cache that scripts/web-deps.sh fills.
set(ROLVENA_WEB_DEPS "" CACHE PATH "Prefix of the libraries built for the browser (web-deps/prefix)")
if(NOT ROLVENA_WEB_DEPS)
  message(FATAL_ERROR "set ROLVENA_WEB_DEPS (make web does)")
endif()
list(APPEND CMAKE_PREFIX_PATH "${ROLVENA_WEB_DEPS}")
list(APPEND CMAKE_FIND_ROOT_PATH "${ROLVENA_WEB_DEPS}")
set(ENV{PKG_CONFIG_LIBDIR} "${ROLVENA_WEB_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
# pkg-config answers with paths under the prefix already; the sysroot must not be prepended.
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
