#ifndef WORLDSETTINGS_H
#define WORLDSETTINGS_H

// The level world's tuning numbers in one place: the physics step, the thresholds the scripts wait
// on, damage, joints' defaults, drawing layers and particle limits. The levels and scripts were
// tuned against these values; changing one changes how every level plays.
struct WorldSettings {
  // Physics. Units are metres; y grows downwards, as on the screen.
  // Pulls everything down at twice earth's gravity: the levels' scale makes that look natural.
  static constexpr float GRAVITY_X = 0.0f;
  static constexpr float GRAVITY_Y = 20.0f;
  // The world steps at a fixed 30 Hz, whatever the frame rate, so that every machine plays alike.
  static constexpr float STEP = 1.0f / 30.0f;
  // The solver's iterations per step: enough for stacked towers of blocks to stand still.
  static constexpr int VELOCITY_ITERATIONS = 10;
  static constexpr int POSITION_ITERATIONS = 10;
  // Only steps that leave at most this much time behind capture poses: the two newest steps.
  static constexpr float CAPTURE_LIMIT = 2.0f / 30.0f;
  // The float just below 30, so that a full step's worth of leftover time stays below 1.
  static constexpr float STEPS_PER_SECOND = 29.999998f;
  // The largest move of a body in one step (a level may change it): fast birds must not tunnel.
  static constexpr float DEFAULT_MAX_TRANSLATION = 2.0f;
  // Bodies lose spin so that rolled-off blocks settle; birds twice as fast, so they do not roll away.
  static constexpr float DEFAULT_ANGULAR_DAMPING = 1.0f;
  static constexpr float BIRD_ANGULAR_DAMPING = 2.0f;
  // A circle on this drawing layer passes through immovable objects (the levels' marker for it).
  static constexpr int LAYER_IGNORING_IMMOVABLE = 999;

  // The flags the scripts wait on before the next shot.
  // A body that fell this far below the ground line is frozen: it can never come back.
  static constexpr float FROZEN_BELOW_Y = 20.0f;
  // A block slower than this (squared speed) counts as resting for the shot's end.
  static constexpr float TOLERANCE_SPEED_SQUARED = 0.0005f;
  // Above this squared speed, or this spin, an object counts as still moving.
  static constexpr float MOVING_SPEED_SQUARED = 9.0f;
  static constexpr float MOVING_SPIN = 0.1f;

  // Sound: a rolling circle's volume is its radius times mass times spin times this, at most 1.
  static constexpr float ROLLING_VOLUME_FACTOR = 0.0025f;
  // The mixer track of the rolling sounds, apart from the scripts' effects.
  static constexpr int ROLLING_TRACK = 2;

  // Damage: momentum (mass times speed) times this is the damage a hit deals.
  static constexpr float DAMAGE_PER_MOMENTUM = 0.1f;
  // The older rule's slow-down of a bird that breaks a block: a larger value keeps more speed.
  static constexpr float LEGACY_SLOW_DOWN = 17.5f;
  // Points for each whole unit of damage blocks do to each other.
  static constexpr float SCORE_PER_DAMAGE = 10.0f;

  // Joints' defaults, for the entries a joint's description leaves out.
  // A soft distance spring that still holds its shape.
  static constexpr float DEFAULT_FREQUENCY = 4.0f;
  static constexpr float DEFAULT_DAMPING_RATIO = 0.5f;
  // A motor strong enough to turn any level's parts.
  static constexpr float DEFAULT_MAX_TORQUE = 10000.0f;
  // A prismatic joint slides up to this far unless told otherwise (a revolute one turns half a turn).
  static constexpr float DEFAULT_PRISMATIC_UPPER_LIMIT = 5.0f;
  // Seconds between a timed joint's first object going and its second one breaking.
  static constexpr float DEFAULT_DESTROY_TIMER = 1.0f;

  // Drawing: an object is drawn in level units at this many times its physics position, whatever
  // the physics scale (the sprites were drawn at 20 pixels a metre).
  static constexpr float LEVEL_UNITS_PER_METRE = 20.0f;
  // Objects whose z order truncates to more than this are high: drawn above the birds.
  static constexpr int HIGHEST_LOW_LAYER = 4;

  // Particles: bursts beyond the soft limit are scaled by its ratio and cut at the hard limit, so
  // that effects never cost a phone its frame rate; scripts may change all three.
  static constexpr int DEFAULT_SOFT_LIMIT = 40;
  static constexpr float DEFAULT_SOFT_LIMIT_RATIO = 0.5f;
  static constexpr int DEFAULT_HARD_LIMIT = 125;
  // No burst grows the live list past this many particles, forced or not: a runaway script fails
  // with an error instead of taking all memory.
  static constexpr int MAX_LIVE_PARTICLES = 1 << 20;
};

#endif
