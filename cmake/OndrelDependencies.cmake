# Third-party packages, all from Debian. Found once here so every folder sees the
# same imported targets.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Protobuf REQUIRED)
pkg_check_modules(GRPCPP REQUIRED IMPORTED_TARGET grpc++)
find_package(nlohmann_json 3 REQUIRED)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)

set(ONDREL_QT_COMPONENTS Core Network)
if(ONDREL_BUILD_AUDIO)
    list(APPEND ONDREL_QT_COMPONENTS Multimedia)
    pkg_check_modules(SOXR REQUIRED IMPORTED_TARGET soxr)
    pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
    # Headers only: the speech recogniser loads the library at run time.
    pkg_check_modules(POCKETSPHINX REQUIRED pocketsphinx)
endif()
if(ONDREL_BUILD_GUI)
    list(APPEND ONDREL_QT_COMPONENTS Gui Widgets UiTools WebEngineWidgets Quick)
    pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb xcb-keysyms)
endif()
find_package(Qt6 6.4 REQUIRED COMPONENTS ${ONDREL_QT_COMPONENTS})
set(CMAKE_AUTOMOC ON)
