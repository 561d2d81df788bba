#pragma once
// The ticks of three simple actions: standing (keeping still, turning away from a wall it
// faces, turning on the spot toward a target it was told to face), an animation an AI list
// ordered, and the grenade throw. Game thread only.
struct ChrRecord;

void chrlvTickStand(ChrRecord* chr);
void chrlvTickAnim(ChrRecord* chr);
void chrlvTickThrowGrenade(ChrRecord* chr);

// Sound of the sneeze, at the sneezer's position.
constexpr short kSneezeSound = 257;
