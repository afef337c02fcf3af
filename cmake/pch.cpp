// Compiled once to make the precompiled header that every other target reuses.
