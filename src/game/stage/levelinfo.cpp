// Stand-in until the stage table is built: unknown rows empty, the closing row given.
#include "game/stage/levelinfo.h"

levelentry levelinfotable[kLevelInfoRows] = {
    {LEVELID_NONE, nullptr, nullptr, 0.0f, 0.0f, 0.0f}, {LEVELID_NONE, nullptr, nullptr, 0.0f, 0.0f, 0.0f},
    {LEVELID_NONE, nullptr, nullptr, 0.0f, 0.0f, 0.0f}, {LEVELID_NONE, nullptr, nullptr, 0.0f, 0.0f, 0.0f},
    {LEVELID_NONE, nullptr, nullptr, 0.0f, 0.0f, 0.0f}, {LEVELID_NONE, nullptr, nullptr, 0.0f, 0.0f, 0.0f},
    {LEVELID_NONE, nullptr, nullptr, 0.0f, 0.0f, 0.0f}, {LEVELID_NONE, nullptr, nullptr, 0.0f, 0.0f, 0.0f},
    {LEVELID_NONE, nullptr, nullptr, 0.0f, 0.0f, 0.0f}, {LEVELID_NONE, nullptr, nullptr, 0.0f, 0.0f, 0.0f},
    {LEVELID_NONE, nullptr, nullptr, 0.0f, 0.0f, 0.0f}, {LEVELID_NONE, nullptr, nullptr, 0.0f, 0.0f, 0.0f},
    {LEVELID_NONE, nullptr, nullptr, 0.0f, 0.0f, 0.0f}, {LEVELID_NONE, nullptr, nullptr, 0.0f, 0.0f, 0.0f},
    {LEVELID_NONE, nullptr, nullptr, 0.0f, 0.0f, 0.0f}, {LEVELID_NONE, nullptr, nullptr, 0.0f, 0.0f, 0.0f},
    {LEVELID_NONE, nullptr, nullptr, 0.0f, 0.0f, 0.0f}, {LEVELID_NONE, nullptr, nullptr, 0.0f, 0.0f, 0.0f},
    {LEVELID_NONE, nullptr, nullptr, 0.0f, 0.0f, 0.0f}, {LEVELID_NONE, nullptr, nullptr, 0.0f, 0.0f, 0.0f},
    {LEVELID_NONE, nullptr, nullptr, 0.0f, 0.0f, 0.0f}, {LEVELID_NONE, nullptr, nullptr, 0.0f, 0.0f, 0.0f},
    {LEVELID_NONE, nullptr, nullptr, 0.0f, 0.0f, 0.0f}, {LEVELID_NONE, nullptr, nullptr, 0.0f, 0.0f, 0.0f},
    {LEVELID_NONE, nullptr, nullptr, 0.0f, 0.0f, 0.0f}, {LEVELID_NONE, nullptr, nullptr, 0.0f, 0.0f, 0.0f},
    {LEVELID_NONE, nullptr, nullptr, 0.0f, 0.0f, 0.0f}, {LEVELID_NONE, nullptr, nullptr, 0.0f, 0.0f, 0.0f},
    {LEVELID_NONE, nullptr, nullptr, 0.0f, 0.0f, 0.0f}, {LEVELID_NONE, nullptr, nullptr, 0.0f, 0.0f, 0.0f},
    {LEVELID_NONE, nullptr, nullptr, 0.0f, 0.0f, 0.0f}, {LEVELID_NONE, nullptr, nullptr, 0.0f, 0.0f, 0.0f},
    {LEVELID_NONE, nullptr, nullptr, 0.0f, 0.0f, 0.0f}, {LEVELID_NONE, nullptr, nullptr, 0.0f, 0.0f, 0.0f},
    {LEVELID_NONE, nullptr, nullptr, 0.0f, 0.0f, 0.0f}, {LEVELID_NONE, nullptr, nullptr, 0.0f, 0.0f, 0.0f},
    {LEVELID_NONE, nullptr, nullptr, 0.0f, 0.0f, 0.0f}, {LEVELID_MAX, nullptr, nullptr, 0.0f, 0.0f, 0.0f},
};
