# The public key updates are verified with, built into the program. Give a
# maker's key with -DKESTRUM_UPDATE_PUBLIC_KEY=FILE; without one the build
# makes its own key pair (no password) in update-key/ of the build folder, so
# the tests and the demo can sign releases the default program accepts.
set(KESTRUM_UPDATE_PUBLIC_KEY "" CACHE FILEPATH "minisign public key that updates must be signed with")
set_property(GLOBAL PROPERTY KESTRUM_UPDATE_KEY_DIR ${CMAKE_BINARY_DIR}/update-key)
set(KESTRUM_UPDATE_KEY_DIR ${CMAKE_BINARY_DIR}/update-key)
if(KESTRUM_UPDATE_PUBLIC_KEY)
  set(KESTRUM_UPDATE_PUBLIC_KEY_FILE ${KESTRUM_UPDATE_PUBLIC_KEY})
  set(KESTRUM_UPDATE_SECRET_KEY_FILE "")
else()
  set(KESTRUM_UPDATE_PUBLIC_KEY_FILE ${KESTRUM_UPDATE_KEY_DIR}/kestrum-update.pub)
  set(KESTRUM_UPDATE_SECRET_KEY_FILE ${KESTRUM_UPDATE_KEY_DIR}/kestrum-update.key)
  if(NOT EXISTS ${KESTRUM_UPDATE_PUBLIC_KEY_FILE})
    find_program(KESTRUM_MINISIGN minisign REQUIRED)
    file(MAKE_DIRECTORY ${KESTRUM_UPDATE_KEY_DIR})
    execute_process(
      COMMAND ${KESTRUM_MINISIGN} -G -W -f -p ${KESTRUM_UPDATE_PUBLIC_KEY_FILE} -s ${KESTRUM_UPDATE_SECRET_KEY_FILE}
      RESULT_VARIABLE result OUTPUT_QUIET)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "minisign could not make the update key pair")
    endif()
  endif()
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KESTRUM_UPDATE_PUBLIC_KEY_FILE})
file(READ ${KESTRUM_UPDATE_PUBLIC_KEY_FILE} KESTRUM_UPDATE_PUBLIC_KEY_TEXT)
set(KESTRUM_UPDATE_KEY_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/UpdatePublicKey.cpp)
file(CONFIGURE OUTPUT ${KESTRUM_UPDATE_KEY_SOURCE} CONTENT [==[
#include "upgrader/ReleaseSignature.h"

namespace kestrum::upgrader {
std::string_view BuiltInPublicKey() { return R"key(@KESTRUM_UPDATE_PUBLIC_KEY_TEXT@)key"; }
}  // namespace kestrum::upgrader
]==] @ONLY)

pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
