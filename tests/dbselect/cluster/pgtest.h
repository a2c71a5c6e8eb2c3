// The test side of the private cluster: the settings that the cluster's
// start wrote, and one copy of the template database per test process.
#pragma once

#include <string>

namespace kebtest {

struct Cluster {
    std::string host, port, passfile, admin, user, templ, dir;
};

// The cluster the fixture started (the test fails when there is none).
const Cluster& cluster();

// Runs SQL as the administrator in the maintenance database; "" on
// success, else the server's message.
std::string adminExec(const std::string& sql);

}  // namespace kebtest
