// A connection of the data engine to a folder of history files (source type 1), as the report
// creator and the data source page open one, closed when the test is done with it.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "Fetchwell/Fetchwell.h"

class QuvoConnection {
public:
    explicit QuvoConnection(const std::string& folder)
    {
        Fetchwell::DataSourceConnectionParam param;
        param.Type = SOURCE_TYPE_QUVO;
        param.Path = folder;
        EXPECT_EQ(Fetchwell::OpenConnection(&param, &connection_), 0);
    }
    ~QuvoConnection() { Fetchwell::CloseConnection(connection_); }
    QuvoConnection(const QuvoConnection&) = delete;
    QuvoConnection& operator=(const QuvoConnection&) = delete;

    Fetchwell::DataConnectionIfc* operator->() const { return connection_; }

private:
    Fetchwell::DataConnectionIfc* connection_ = nullptr;
};
