// A feature's count texts at one and at two, each against its expected "one" and "other"
// form: `texts(n)` gives the texts in the order of `pairs`.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace brivane::testing {

struct PluralPair {
    std::string one, other;
};

template <typename Texts>
void expectOneAndOtherForms(const Texts& texts, const std::vector<PluralPair>& pairs) {
    const std::vector<std::string> one = texts(std::int64_t{1});
    const std::vector<std::string> two = texts(std::int64_t{2});
    ASSERT_EQ(one.size(), pairs.size());
    ASSERT_EQ(two.size(), pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        EXPECT_EQ(one[i], pairs[i].one) << "text " << i << " at 1";
        EXPECT_EQ(two[i], pairs[i].other) << "text " << i << " at 2";
    }
}

}  // namespace brivane::testing
