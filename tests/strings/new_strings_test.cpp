#include "strings/new_strings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

Tlk::lse text(std::string male, std::string sound = "", std::string female = "\x01",
              std::string female_sound = "") {
    if (female == "\x01") {
        female = male;
    }
    return Tlk::lse{std::move(male), std::move(sound), std::move(female), std::move(female_sound)};
}

void add(Dc::new_strings& s, const Tlk::lse& l, long long strref) {
    s.add(l, Dc::new_strings::hash(l), strref);
}

std::optional<long long> find(const Dc::new_strings& s, const Tlk::lse& l) {
    return s.find(l, Dc::new_strings::hash(l));
}

// Every text comes back as it went in, whatever its fields: empty ones, a
// female text of its own or none, and one longer than a block of the store.
TEST(NewStrings, texts_come_back_whole_and_are_found_by_all_four_fields) {
    const std::vector<Tlk::lse> texts = {
        text("plain"),
        text(""),
        text("he", "SND1", "she", "SND2"),
        text("he", "SND1", "", ""),
        text("he", "", "he", "SND2"),
        text(std::string(300000, 'x'), "LONG"),
        text(std::string("nul\0inside", 10)),
        text("after the long one"),
    };
    Dc::new_strings s;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        add(s, texts[i], 100 + static_cast<long long>(i));
    }
    EXPECT_TRUE(s == texts);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(find(s, texts[i]), 100 + static_cast<long long>(i)) << i;
        EXPECT_EQ(s[i], texts[i]) << i;
        EXPECT_EQ(s.male_of(100 + static_cast<long long>(i)), texts[i].lse_male) << i;
    }
    // Texts that differ from one in the store by a single field are not it.
    EXPECT_EQ(find(s, text("he", "SND1", "she", "")), std::nullopt);
    EXPECT_EQ(find(s, text("he", "SND1", "he", "SND2")), std::nullopt);
    EXPECT_EQ(find(s, text("plain", "", "plain", "x")), std::nullopt);
    EXPECT_EQ(s.male_of(99), std::nullopt);
}

// Thousands of texts (the index grows many times), handed over in slices that
// do not divide them, then partly forgotten: the queue keeps its order, the
// texts appended stay searchable and the forgotten ones are gone.
TEST(NewStrings, slices_keep_the_order_and_forgetting_keeps_what_was_appended) {
    Dc::new_strings s;
    const int n = 5000;
    for (int i = 0; i < n; ++i) {
        add(s, text("t" + std::to_string(i)), i);
    }
    std::vector<Tlk::lse> got;
    std::vector<std::size_t> sizes;
    s.append_queue(
        [&](std::vector<Tlk::lse>& slice) {
            sizes.push_back(slice.size());
            got.insert(got.end(), slice.begin(), slice.end());
        },
        1536);
    EXPECT_EQ(sizes, (std::vector<std::size_t>{1536, 1536, 1536, 392}));
    ASSERT_EQ(got.size(), std::size_t(n));
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(got[i].lse_male, "t" + std::to_string(i));
    }
    EXPECT_TRUE(s.empty());

    for (int i = n; i < n + 10; ++i) {
        add(s, text("t" + std::to_string(i)), i);
    }
    EXPECT_EQ(s.size(), 10u);
    s.forget_from(n + 4);
    EXPECT_EQ(s.size(), 4u);
    EXPECT_EQ(s[3].lse_male, "t" + std::to_string(n + 3));
    EXPECT_EQ(find(s, text("t" + std::to_string(n + 4))), std::nullopt);
    EXPECT_EQ(find(s, text("t17")), 17);

    s.drop_queue();
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(find(s, text("t" + std::to_string(n))), std::nullopt);
    EXPECT_EQ(find(s, text("t4999")), 4999);
    // Forgetting into what was appended takes those texts too.
    s.forget_from(4990);
    EXPECT_EQ(find(s, text("t4990")), std::nullopt);
    EXPECT_EQ(find(s, text("t4989")), 4989);
    EXPECT_TRUE(s.empty());
    add(s, text("again"), 4990);
    EXPECT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].lse_male, "again");
}

}  // namespace
