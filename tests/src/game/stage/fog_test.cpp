// Stage environments and the cloud scroll in the 60 Hz program.
#include "fog_cases.h"

// Runs the shared cases against whole-tick timing, adding the empty fog range, vertex projection
// and forced blend fraction.
TEST(Fog, EnvironmentChoiceByStagePlayersAndSecondSky) {
    fogtest::environmentChoice();
}
TEST(Fog, DerivedValuesAndFogWordsOfRow33) {
    fogtest::derivedValuesAndFogWords();
}
TEST(Fog, BlendHalfwayTowardTheNextRow) {
    fogtest::blendAtHalf();
}
TEST(Fog, AnEmptyFogRangeIsWidenedByOne) {
    fogtest::emptyFogRangeIsClamped();
}
// False expects g_ClockTimer to drive the scroll: 4095 + 3 wraps to 2, and the 3.6 delta is
// ignored.
TEST(Sky, CloudScrollAdvancesByWholeTicks) {
    fogtest::skyTickWraps(false);
}
TEST(Sky, CornerPatternsChooseThePlanes) {
    skytest::cornerPatterns();
}
TEST(Sky, PlanePointsAndHorizonFractions) {
    skytest::planePoints();
}
TEST(Sky, FansTrianglesAndQuads) {
    skytest::fanAndPolygons();
}
TEST(Sky, VertexColoursOfBothPlanesAtTheHorizonHalfwayAndSteep) {
    skytest::vertexColours();
}
TEST(Sky, FixedPointConversionSaturatesPastItsBounds) {
    skytest::fixedPoint();
}
TEST(Sky, HorizonPointScreenDistanceClampAndRound) {
    skytest::arithmeticHelpers();
}
TEST(Sky, PlaneVerticesProjectToQuarterPixelsInTheView) {
    skytest::projection();
}
TEST(Fog, PropFogAndVisibilityThroughFog) {
    fogtest::propFogAndVisibility();
}
// The case leaves QF_KLFOGFRAC set, so within one process it has to follow the blend test, which
// expects no transition after row 33 is loaded again.
TEST(Fog, ForcedFractionForTheHdFog) {
    fogtest::forcedFraction();
}
