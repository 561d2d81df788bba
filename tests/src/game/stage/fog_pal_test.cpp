// Stage environments and the cloud scroll in the 50 Hz program.
#include "fog_cases.h"

// Runs the shared fog and sky cases one per test, so the expected numbers stay in the case
// functions and a change there reaches both programs.
TEST(FogPal, EnvironmentChoiceByStagePlayersAndSecondSky) {
    fogtest::environmentChoice();
}
TEST(FogPal, DerivedValuesAndFogWordsOfRow33) {
    fogtest::derivedValuesAndFogWords();
}
TEST(FogPal, BlendHalfwayTowardTheNextRow) {
    fogtest::blendAtHalf();
}
// True selects the fractional step: 4095 plus a delta of 3.6 passes 4096 and wraps to 2.6, where
// whole ticks would give 2.
TEST(SkyPal, CloudScrollAdvancesByTheTimeStep) {
    fogtest::skyTickWraps(true);
}
TEST(SkyPal, CornerPatternsChooseThePlanes) {
    skytest::cornerPatterns();
}
TEST(SkyPal, PlanePointsAndHorizonFractions) {
    skytest::planePoints();
}
TEST(SkyPal, FansTrianglesAndQuads) {
    skytest::fanAndPolygons();
}
TEST(SkyPal, VertexColoursOfBothPlanesAtTheHorizonHalfwayAndSteep) {
    skytest::vertexColours();
}
TEST(SkyPal, FixedPointConversionSaturatesPastItsBounds) {
    skytest::fixedPoint();
}
TEST(SkyPal, HorizonPointScreenDistanceClampAndRound) {
    skytest::arithmeticHelpers();
}
TEST(FogPal, PropFogAndVisibilityThroughFog) {
    fogtest::propFogAndVisibility();
}
