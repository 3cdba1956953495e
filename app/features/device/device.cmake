# Device facilities: per-device switches and the biometric check.
quorvel_sources(controllers
  device/device_preferences.h device/device_preferences.cpp)

quorvel_tests(controllers
  device/device_services_test.cpp)
