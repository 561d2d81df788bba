// Mission objectives in the PAL program: the status messages letter the objectives with
// 'a' on and a colon.
#include <gtest/gtest.h>

#include "objective_fixture.h"

namespace {

using objtest::ObjectiveTest;

TEST_F(ObjectiveTest, LetteredMessagesOfThePalProgram) {
    ASSERT_TRUE(g_region.pal);
    objtest::checkLetteredMessages(true);
}

TEST_F(ObjectiveTest, PalMessageBufferIsBounded) {
    std::map<s32, std::string> words = objtest::kWords;
    words[0xB02C] = std::string(60, 'x');
    words[0xB02D] = std::string(40, 'y');
    objtest::Texts texts(words);
    objtest::RecordList l;
    l.objective(0);
    l.add(PROPDEF_OBJECTIVE_NULL);
    l.add(PROPDEF_OBJECTIVE_END);
    l.add(PROPDEF_END);
    l.build();
    l.placeObjectives();
    display_objective_status_text_on_status_change();
    const std::vector<std::string> expected = {std::string(60, 'x') + " a: " + std::string(7, 'y')};
    EXPECT_EQ(objtest::g_bottom, expected);
}

} // namespace
