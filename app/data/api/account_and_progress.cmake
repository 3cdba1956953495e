# Endpoint files of account, credits, notifications, announcements, progress and analytics, listed with quorvel_sources(data ...) / quorvel_tests(data ...).
quorvel_sources(data
  account_api.h account_api.cpp
  analytics_api.h analytics_api.cpp
  announcements_api.h announcements_api.cpp
  credit_balance.h credit_balance.cpp
  credits_api.h credits_api.cpp
  notifications_api.h notifications_api.cpp
  progress_api.h progress_api.cpp)

quorvel_tests(data
  account_endpoints_test.cpp
  credit_balance_test.cpp
  progress_endpoints_test.cpp)
