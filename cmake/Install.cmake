# What `cmake --install` puts under the prefix and what CPack packs:
#   - the ad client as a shared library (libadwick) on the phone platform's
#     shared library (libtarnwick-platform: platform layers, JSON, shell), their
#     public headers, a CMake package (find_package(Adwick)) and a pkg-config
#     file (adwick.pc);
#   - the sound board, the sandbox and the flex preview tool, each with its
#     data under share/NAME, a man page, and the desktop entry, icons and
#     AppStream metainfo of the sound board.
# The build tree's own programs and tests keep linking the static layer
# libraries; the shared libraries are made of the same objects.

# Sanitizer and fuzz builds are for testing this tree, not for installing.
if(TW_SANITIZE OR TW_FUZZ)
  return()
endif()

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
# Installing and packing take what the build made; they do not build every
# test and benchmark first (a file not built yet fails the install by name).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(TW_LIBRARY_VERSION 1.0.0)
set(TW_LIBRARY_SOVERSION 1)
set(TW_APP_ID com.tarnwick.soundboard)
set(TW_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

# The layers the shared libraries are made of; their objects are position
# independent so that they can go into both the static and the shared ones.
set(TW_PLATFORM_LAYERS platform_core platform_gfx platform_net platform_location platform_contacts
  platform_ui platform_ui_controls platform_web platform_audio json shell)
set_target_properties(${TW_PLATFORM_LAYERS} ads PROPERTIES POSITION_INDEPENDENT_CODE ON)

add_library(tarnwick_platform_shared SHARED)
add_library(adwick_shared SHARED)
foreach(layer IN LISTS TW_PLATFORM_LAYERS)
  target_sources(tarnwick_platform_shared PRIVATE $<TARGET_OBJECTS:${layer}>)
endforeach()
target_sources(adwick_shared PRIVATE $<TARGET_OBJECTS:ads>)
# Linking the static layers brings their system libraries; no member of them
# is taken, as the objects above define every symbol they have.
target_link_libraries(tarnwick_platform_shared PRIVATE ${TW_PLATFORM_LAYERS})
target_link_libraries(adwick_shared PUBLIC tarnwick_platform_shared)
set_target_properties(tarnwick_platform_shared PROPERTIES OUTPUT_NAME tarnwick-platform EXPORT_NAME platform)
set_target_properties(adwick_shared PROPERTIES OUTPUT_NAME adwick EXPORT_NAME adwick)
foreach(library tarnwick_platform_shared adwick_shared)
  set_target_properties(${library} PROPERTIES VERSION ${TW_LIBRARY_VERSION} SOVERSION ${TW_LIBRARY_SOVERSION})
  # A symbol left undefined is a missing library, found here rather than by
  # the first program that loads it.
  target_link_options(${library} PRIVATE LINKER:--no-undefined LINKER:-z,relro LINKER:-z,now)
  target_include_directories(${library} INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/adwick>)
  target_compile_features(${library} INTERFACE cxx_std_20)
endforeach()
# The public headers include Cairo's; the package's config finds it.
target_link_libraries(tarnwick_platform_shared INTERFACE $<INSTALL_INTERFACE:PkgConfig::AdwickCairo>)

# The public face: what a host includes to show a banner in an app of its own
# (the banner, its delegate, the application entry point and the views,
# controls and services an app's screen is made of), and every header these
# include. Nothing else is installed, so a public header that starts to
# include an internal one fails the out-of-tree example's build in CI.
set(TW_PUBLIC_HEADERS
  ads/core/AdwickDelegate.h
  ads/core/AdwickView.h
  platform/core/AdaptiveSpin.h
  platform/core/Date.h
  platform/core/Error.h
  platform/core/ErrorOr.h
  platform/core/LiveObjectCounter.h
  platform/core/Log.h
  platform/core/RunLoop.h
  platform/core/Timer.h
  platform/core/Value.h
  platform/gfx/AffineTransform.h
  platform/gfx/Color.h
  platform/gfx/Font.h
  platform/gfx/Image.h
  platform/gfx/LineBreakMode.h
  platform/gfx/Point.h
  platform/gfx/Rect.h
  platform/gfx/Size.h
  platform/gfx/TextAlignment.h
  platform/gfx/Transform3D.h
  platform/location/Location.h
  platform/ui/Animation.h
  platform/ui/AnimationDelegate.h
  platform/ui/AnimationValue.h
  platform/ui/Application.h
  platform/ui/ApplicationDelegate.h
  platform/ui/Layer.h
  platform/ui/LayerKeyPath.h
  platform/ui/LayerProperties.h
  platform/ui/Responder.h
  platform/ui/TimingFunction.h
  platform/ui/Touch.h
  platform/ui/View.h
  platform/ui/ViewAnimationTypes.h
  platform/ui/ViewController.h
  platform/ui/Window.h
  platform/ui/controls/Button.h
  platform/ui/controls/Control.h
  platform/ui/controls/Label.h
  shell/ApplicationMain.h
  shell/InspectorHooks.h
  shell/InterfaceClass.h
  shell/InterfaceRegistry.h)
foreach(header IN LISTS TW_PUBLIC_HEADERS)
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/adwick/${folder} COMPONENT development)
endforeach()
# For CI: the list, so that each header can be compiled on its own.
string(REPLACE ";" "\n" tw_public_header_lines "${TW_PUBLIC_HEADERS}")
file(WRITE ${PROJECT_BINARY_DIR}/adwick-public-headers.txt "${tw_public_header_lines}\n")

install(TARGETS tarnwick_platform_shared adwick_shared EXPORT AdwickTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development)
install(EXPORT AdwickTargets NAMESPACE Adwick:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Adwick COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/AdwickConfig.cmake.in ${PROJECT_BINARY_DIR}/AdwickConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Adwick)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/AdwickConfigVersion.cmake
  VERSION ${TW_LIBRARY_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/AdwickConfig.cmake ${PROJECT_BINARY_DIR}/AdwickConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Adwick COMPONENT development)
# The pkg-config file finds the prefix from its own place, so an installed
# tree can be moved (a package extracted elsewhere, a copied prefix).
file(RELATIVE_PATH TW_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" TW_PC_TO_PREFIX "${TW_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/adwick.pc.in ${PROJECT_BINARY_DIR}/adwick.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/adwick.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

# The programs; each finds its data in PREFIX/share/NAME (platform::Bundle).
install(TARGETS tarnwick tarnwick-sandbox tarnwick-flex-preview RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/app/resources/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tarnwick COMPONENT runtime)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/sandbox/data/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tarnwick-sandbox COMPONENT runtime)

# The desktop: entry, icons, metainfo; man pages and the package's documents
# compressed as the distribution keeps them.
install(FILES ${TW_PACKAGING_DIR}/${TW_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT runtime)
install(FILES ${TW_PACKAGING_DIR}/${TW_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT runtime)
install(FILES ${TW_PACKAGING_DIR}/icons/${TW_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT runtime)
install(FILES ${TW_PACKAGING_DIR}/icons/${TW_APP_ID}-256.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
  RENAME ${TW_APP_ID}.png COMPONENT runtime)
find_program(TW_GZIP gzip REQUIRED)
set(tw_compressed)
foreach(page tarnwick.1 tarnwick-sandbox.1 tarnwick-flex-preview.1 changelog)
  if(page STREQUAL "changelog")
    set(source ${TW_PACKAGING_DIR}/changelog)
  else()
    set(source ${TW_PACKAGING_DIR}/man/${page})
  endif()
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
    COMMAND ${TW_GZIP} -9 -n -c ${source} > ${PROJECT_BINARY_DIR}/packaging/${page}.gz
    DEPENDS ${source} VERBATIM)
  list(APPEND tw_compressed ${PROJECT_BINARY_DIR}/packaging/${page}.gz)
endforeach()
add_custom_target(tw_compressed_documents ALL DEPENDS ${tw_compressed})
install(FILES ${PROJECT_BINARY_DIR}/packaging/tarnwick.1.gz ${PROJECT_BINARY_DIR}/packaging/tarnwick-sandbox.1.gz
  ${PROJECT_BINARY_DIR}/packaging/tarnwick-flex-preview.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
set(TW_PACKAGE_NAME tarnwick-sound-board)
install(FILES ${TW_PACKAGING_DIR}/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${TW_PACKAGE_NAME} COMPONENT runtime)

# A Debian package of all of the above, its dependencies read from the
# shared libraries its programs and libraries link (dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${TW_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${TW_LIBRARY_VERSION})
set(CPACK_PACKAGE_VENDOR "Tarnwick")
set(CPACK_PACKAGE_CONTACT "Tarnwick developers <developers@tarnwick.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "phone sound board with a banner-ad client, and the ad client library")
set(CPACK_PACKAGE_DESCRIPTION "A sound board on an emulated 320-point phone screen, with a banner-ad
client and a local sandbox that stands in for the ad network, so that
everything runs offline. Also holds the ad client as a library with its
headers, CMake package and pkg-config file, and a flex ad preview tool.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# The library cache is refreshed by a trigger; maintainer scripts of our own
# keep CPack from calling ldconfig in them.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${TW_PACKAGING_DIR}/debian/triggers ${TW_PACKAGING_DIR}/debian/postinst
  ${TW_PACKAGING_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The one need no linked library shows: the fonts the texts are set in.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-urw-base35")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR}/packages)
include(CPack)
