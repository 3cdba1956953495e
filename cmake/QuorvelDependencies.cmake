# Every system package the Linux build uses; scripts/setup installs them.

find_package(Qt6 6.4 REQUIRED COMPONENTS Core Network Gui Widgets Svg Concurrent DBus Qml Test)
# Qt's test library gives every target that links it the absolute source and
# build folders as definitions (for QFINDTESTDATA, which the tests don't use):
# in every object's flags they made each checkout miss the compiler cache for
# the whole of the views' tests, their precompiled header first.
get_target_property(_quorvel_qt_test_definitions Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
list(FILTER _quorvel_qt_test_definitions EXCLUDE REGEX "^QT_TESTCASE_(BUILD|SOURCE)DIR=")
set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${_quorvel_qt_test_definitions}")
find_package(QCoro6 REQUIRED COMPONENTS Core Network DBus)
find_package(Qt6Keychain REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SQLCIPHER REQUIRED IMPORTED_TARGET sqlcipher)
pkg_check_modules(POPPLER_QT6 REQUIRED IMPORTED_TARGET poppler-qt6)
pkg_check_modules(MD4C REQUIRED IMPORTED_TARGET md4c)
# The HTML renderer, for the note dialect's tests, which compare what a note
# means before and after it is written.
pkg_check_modules(MD4C_HTML REQUIRED IMPORTED_TARGET md4c-html)
pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)
pkg_check_modules(HUNSPELL REQUIRED IMPORTED_TARGET hunspell)
pkg_check_modules(LIBDW REQUIRED IMPORTED_TARGET libdw)
# X11 key grabs of the platform layer's Linux form.
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(NODE_PROGRAM node REQUIRED)

qcoro_enable_coroutines()
