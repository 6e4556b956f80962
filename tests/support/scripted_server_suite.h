// A test suite whose tests share one scripted server, started once for the
// suite and reset before each test, with the process-wide cookie store
// emptied before each test too.
#pragma once

#include <gtest/gtest.h>

#include "http/cookie_store.h"
#include "tests/support/scripted_server.h"

namespace tovrel::fakes {

class ScriptedServerSuite : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        server = new ScriptedServer();
        if (!server->start()) {
            delete server;
            server = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(server, nullptr) << "the scripted server did not start";
        ASSERT_TRUE(server->reset());
        clearStoredCookies();
    }

    inline static ScriptedServer* server = nullptr;
};

}  // namespace tovrel::fakes
