// The project list as the sync pass asks the client for it.

#include "data/api/projects_api.h"
#include "data/api_client.h"

namespace quorvel {

QCoro::Task<QList<Project>> ApiClient::listProjects() {
  ProjectsApi projects(*this);
  co_return co_await projects.list();
}

}  // namespace quorvel
