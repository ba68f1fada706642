#pragma once

#include <gtest/gtest.h>
#include <string>

namespace korvel::test {

/** Names a parameterised case after its row's `name` member. */
struct CaseName
{
    template <typename Row> std::string operator()(const ::testing::TestParamInfo<Row>& row) const
    {
        return row.param.name;
    }
};

} // namespace korvel::test
