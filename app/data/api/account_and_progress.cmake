# Endpoint files of account, credits, notifications, announcements, progress and analytics, listed with quorvel_sources(data ...) / quorvel_tests(data ...).
