// Browser mode's WebSocket channel over real loopback: only our own page's socket opens,
// it carries calls once it showed the page's secret, and anything else ends it.

#include "app/browser_server_fixture.h"
#include "support/loopback_client.h"
#include "support/time_scale.h"

namespace qa {
namespace {

class BrowserSocketTest : public test::BrowserServerFixture {
 protected:
  BrowserSocketTest() {
    dispatcher_.add(
        {"echo", {{"value", std::nullopt}}, [](const std::vector<Json>& a) { return a[0]; }});
  }

  static std::chrono::milliseconds wait() { return test::scaled(std::chrono::seconds(10)); }

  // A socket of our own page that showed its secret.
  std::unique_ptr<test::LoopbackClient> ready_socket() {
    auto ws = std::make_unique<test::LoopbackClient>(server_->port());
    const std::optional<test::HttpReply> up = ws->open_websocket("/api/ws", origin(), wait());
    EXPECT_TRUE(up && up->status == 101);
    ws->send_text(Json{{"session", secret_}}.dump());
    EXPECT_EQ(ws->read_message(wait()), R"({"ready":true})");
    return ws;
  }
};

TEST_F(BrowserSocketTest, CarriesCallsOnceThePageShowedItsSecret) {
  start();
  auto ws = ready_socket();
  ws->send_text(R"({"id":1,"op":"echo","args":[5]})");
  EXPECT_EQ(parse_json(ws->read_message(wait()).value_or("")),
            (Json{{"id", 1}, {"ok", true}, {"result", 5}}));
  // Named arguments, an unknown operation and a long message, each answered to its id.
  const std::string long_text(200'000, 'x');
  ws->send_text(R"({"id":2,"op":"echo","args":{"value":"日报"}})");
  ws->send_text(R"({"id":3,"op":"no_such_op","args":[]})");
  ws->send_text(Json{{"id", 4}, {"op", "echo"}, {"args", {long_text}}}.dump());
  std::map<int, Json> answers;
  for (int i = 0; i < 3; ++i) {
    const Json a = parse_json(ws->read_message(wait()).value_or("")).value_or(Json());
    ASSERT_TRUE(a.contains("id")) << a.dump();
    answers[a["id"].get<int>()] = a;
  }
  EXPECT_EQ(answers[2]["result"], "日报");
  EXPECT_EQ(answers[3]["ok"], false);
  EXPECT_EQ(answers[4]["result"], long_text);
}

TEST_F(BrowserSocketTest, NoOtherPageOrUnprovenSocketGetsAnything) {
  start();
  for (const char* o : {"", "http://evil.example", "http://127.0.0.1:1", "null"}) {
    test::LoopbackClient ws(server_->port());
    const std::optional<test::HttpReply> up = ws.open_websocket("/api/ws", o, wait());
    ASSERT_TRUE(up) << o;
    EXPECT_EQ(up->status, 403) << o;
  }

  struct Case {
    const char* what;
    std::string first;
  };
  const Case cases[] = {
      {"a call before the secret", R"({"id":1,"op":"echo","args":[1]})"},
      {"a wrong secret", Json{{"session", std::string(64, 'a')}}.dump()},
      {"a launch code", Json{{"session", launch_target().substr(9)}}.dump()},
      {"no JSON", "hello"},
  };
  for (const Case& c : cases) {
    test::LoopbackClient ws(server_->port());
    ASSERT_EQ(ws.open_websocket("/api/ws", origin(), wait())->status, 101) << c.what;
    ws.send_text(c.first);
    EXPECT_EQ(ws.read_message(wait()), std::nullopt) << c.what;
    EXPECT_TRUE(ws.wait_closed(wait())) << c.what;
  }

  // Even a proven socket ends at a message that is no call.
  const std::pair<unsigned char, std::string> not_calls[] = {
      {0x2, "\x01\x02"},                     // binary
      {0x1, R"({"op":"echo","args":[1]})"},  // no id
      {0x1, R"({"id":-1,"op":"echo"})"},     // no call number
      {0x1, R"([1,2])"},                     // no object
  };
  for (const auto& [opcode, payload] : not_calls) {
    auto proven = ready_socket();
    proven->send_frame(opcode, payload);
    EXPECT_EQ(proven->read_message(wait()), std::nullopt) << payload;
    EXPECT_TRUE(proven->wait_closed(wait())) << payload;
  }
}

TEST_F(BrowserSocketTest, ASocketThatNeverShowsTheSecretIsClosed) {
  BrowserServerLimits limits;
  limits.head_deadline = std::chrono::milliseconds(200);
  start(limits);
  test::LoopbackClient ws(server_->port());
  ASSERT_EQ(ws.open_websocket("/api/ws", origin(), wait())->status, 101);
  EXPECT_TRUE(ws.wait_closed(wait()));
}

}  // namespace
}  // namespace qa
