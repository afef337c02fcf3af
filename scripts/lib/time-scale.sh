# shellcheck shell=bash disable=SC2034  # ctest_timeout goes to the caller
# The factor that stretches the tests' real-time limits (QA_TEST_TIME_SCALE): what the
# user set for a busy machine (1 when unset), times how much slower this kind of run is.
# Sourced; the user's factor is read once, so each preset starts from it again.
user_time_scale=${QA_TEST_TIME_SCALE:-1}

# scale_test_time RUN_FACTOR: exports QA_TEST_TIME_SCALE and sets ctest_timeout, ctest's
# limit for one test program, to match.
scale_test_time() {
  QA_TEST_TIME_SCALE=$(awk -v user="$user_time_scale" -v run="$1" \
    'BEGIN { s = user * run; if (s < 1) s = 1; print s }')
  export QA_TEST_TIME_SCALE
  ctest_timeout=$(awk -v s="$QA_TEST_TIME_SCALE" 'BEGIN { printf "%d", 300 * s }')
  echo "test time factor $QA_TEST_TIME_SCALE (QA_TEST_TIME_SCALE)"
}
