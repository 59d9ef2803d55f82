#include "framework/http/http.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <numeric>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/http/single_sign_on.h"
#include "framework/system/folder.h"
#include "framework/url/http_url.h"
#include "framework/url/loggable.h"
#include "tests/cause.h"
#include "tests/environment.h"
#include "tests/links.h"
#include "tests/loopback/loopback_server.h"
#include "tests/loopback/self_signed.h"
#include "tests/memory.h"
#include "tests/temp_folder.h"

namespace zendro::framework {
namespace {

using loopback::Fault;
using loopback::LoopbackServer;
using loopback::Reply;
using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;
using testing::AllOf;
using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;
using tests::cause_of;

// What the client is told of a reset; Wine closes connections in good order instead.
const char* const kReset = tests::is_wine() ? "" : "reset";

TransportSettings impatient() {
  TransportSettings settings;
  settings.connect_timeout = seconds(2);
  settings.stall_time = seconds(1);
  return settings;
}

const std::string kChunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

std::string times(int count, std::string_view text) {
  std::string all;
  while (count-- > 0) all += text;
  return all;
}

HttpRequest request_for(std::string url) {
  HttpRequest request;
  request.url = std::move(url);
  return request;
}

/// What a GET comes to when its body is read to the end.
struct Fetched {
  std::string body;
  IoError error;       ///< of the GET or of the first read that failed
  bool began = false;  ///< whether the GET succeeded
};

Fetched fetch(HttpTransport& transport, const HttpRequest& request) {
  Fetched fetched;
  const HttpAnswer answer = transport.get(request);
  fetched.began = answer.has_value();
  if (!answer) return {"", answer.error(), false};
  const std::shared_ptr<HttpResponse>& response = *answer;
  char block[512];
  std::int64_t count = 0;
  while ((count = response->read(block, sizeof block)) > 0) {
    fetched.body.append(block, static_cast<std::size_t>(count));
  }
  if (count < 0) fetched.error = response->error();
  return fetched;
}

/// The answer to a GET; null after a failure, which fails the test.
std::shared_ptr<HttpResponse> answer_of(HttpTransport& transport, const HttpRequest& request) {
  const HttpAnswer answer = transport.get(request);
  EXPECT_EQ(cause_of(answer), "");
  return answer.value_or(nullptr);
}

Fetched fetch(HttpTransport& transport, const std::string& url) {
  return fetch(transport, request_for(url));
}

std::string text_of(const std::filesystem::path& file) {
  std::ostringstream text;
  text << std::ifstream(file, std::ios::binary).rdbuf();
  return text.str();
}

class HttpTest : public testing::Test {
 protected:
  HttpTest() {
    tests::set_variable("no_proxy", "127.0.0.1,localhost");
    server_.serve("/good", Reply::bytes("good bytes"));
  }

  /// That the transport is none the worse for what it has been through.
  void expect_still_working() {
    const Fetched fetched = fetch(*transport_, server_.url("good"));
    EXPECT_EQ(fetched.body, "good bytes");
    EXPECT_EQ(fetched.error.text, "");
  }

  std::shared_ptr<IOImpl_base> trace(const std::string& name) {
    return *(*Folder::open(folder_.path()))->append_file(name);
  }

  LoopbackServer server_;
  std::unique_ptr<HttpTransport> transport_ = make_http_transport(impatient());
  tests::TempFolder folder_;
};

TEST_F(HttpTest, DeliversBodyAndHeadersAsTheyWereSent) {
  std::string body(300'000, '\0');
  std::iota(body.begin(), body.end(), '\0');
  server_.serve("/a%20b.zip", Reply::bytes(body, {{"X-Amz-Meta-SHA256", " AbC "},
                                                  {"X-List", "one"},
                                                  {"x-list", "two"},
                                                  {"X-Folded", "he\rad\r\n  tail"}}));
  HttpRequest request = request_for(server_.url("a b.zip?q=\xC3\xA9"));
  request.headers = {{"X-Asked", "yes"}, {"X-Empty", ""}};
  const auto response = answer_of(*transport_, request);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->headers().find("x-amz-meta-sha256")->second, "AbC");
  EXPECT_EQ(response->headers().find("X-LIST")->second, "one, two");
  EXPECT_EQ(response->headers().find("x-folded")->second, "he ad tail");
  EXPECT_EQ(response->size(), 300'000);
  EXPECT_FALSE(response->seekable());

  EXPECT_TRUE(read_all(*response, 512, 1 << 20) == body);
  char byte = 0;
  EXPECT_EQ(response->read(&byte, 1), 0) << "the end stays the end";
  EXPECT_EQ(response->write(&byte, 1), -1);
  EXPECT_EQ(response->error().text,
            server_.url("a%20b.zip?q=%C3%A9") + ": an answer cannot be written");

  const loopback::ServedRequest served = server_.requests().front();
  EXPECT_EQ(served.method, "GET");
  EXPECT_EQ(served.path, "/a%20b.zip?q=%C3%A9");
  EXPECT_EQ(served.headers.find("User-Agent")->second, "Zendro-Package-Manager/1.0.0");
  EXPECT_EQ(served.headers.find("X-Asked")->second, "yes");
  EXPECT_EQ(served.headers.find("X-Empty")->second, "");
  EXPECT_EQ(served.headers.count("Accept-Encoding"), 0U);
}

TEST_F(HttpTest, BodiesOfUnknownLengthEndWithTheirConnectionOrLastChunk) {
  server_.set_fault("/until-close", Fault::raw("HTTP/1.1 200 OK\r\n\r\nto the end"));
  server_.set_fault("/chunked",
                    Fault::raw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                               "4\r\nin 2\r\n7\r\n chunks\r\n0\r\nX-Trailer: x\r\n\r\n"));
  server_.set_fault("/interim", Fault::raw("HTTP/1.1 103 Early Hints\r\nX-Early: 1\r\n\r\n"
                                           "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nfinal"));
  server_.serve("/empty", Reply::bytes(""));
  EXPECT_EQ(fetch(*transport_, server_.url("until-close")).body, "to the end");
  EXPECT_EQ(fetch(*transport_, server_.url("chunked")).body, "in 2 chunks");
  EXPECT_TRUE(fetch(*transport_, server_.url("empty")).began);

  const auto response = answer_of(*transport_, request_for(server_.url("interim")));
  ASSERT_TRUE(response);
  EXPECT_EQ(response->headers().count("X-Early"), 0U) << "headers are those of the final answer";
  EXPECT_EQ(response->size(), 5);
  const auto chunked = answer_of(*transport_, request_for(server_.url("chunked")));
  ASSERT_TRUE(chunked);
  EXPECT_EQ(chunked->headers().count("X-Trailer"), 0U) << "and not its trailers";
}

TEST_F(HttpTest, OnlyStatus200Counts) {
  for (const int status : {201, 204, 206, 300, 304, 400, 404, 407, 500, 503}) {
    server_.serve("/x", Reply::with_status(status, "<html>page</html>"));
    const Fetched fetched = fetch(*transport_, server_.url("x"));
    EXPECT_FALSE(fetched.began);
    EXPECT_EQ(fetched.error.text, server_.url("x") + ": HTTP status " + std::to_string(status));
  }
  expect_still_working();
  EXPECT_EQ(server_.connections(), 1U) << "short error pages do not cost the connection";

  // A large error page does, rather than being read.
  server_.serve("/x", Reply::with_status(404, std::string(50'000'000, 'x')));
  EXPECT_FALSE(fetch(*transport_, server_.url("x")).began);
  expect_still_working();
  EXPECT_EQ(server_.connections(), 2U);
  server_.set_fault("/x", Fault::stall(5));
  const auto start = steady_clock::now();
  EXPECT_THAT(fetch(*make_http_transport(), server_.url("x")).error.text,
              EndsWith("HTTP status 404"));
  EXPECT_LT(steady_clock::now() - start, seconds(10));
  expect_still_working();
}

TEST_F(HttpTest, FollowsRedirects) {
  for (const int status : {301, 302, 303, 307, 308}) {
    server_.serve("/folder/from", Reply::redirect("../good", status));
    const Fetched fetched = fetch(*transport_, server_.url("folder/from"));
    EXPECT_EQ(fetched.body, "good bytes") << status << fetched.error.text;
  }
  server_.serve("/a%20b/c", Reply::bytes("found"));
  server_.serve("/page", Reply::redirect("a b/./c?d#e"));
  EXPECT_EQ(fetch(*transport_, server_.url("page")).body, "found");
  EXPECT_EQ(server_.connections(), 1U);

  for (int hop = 1; hop <= 11; ++hop) {
    server_.serve(
        "/hop" + std::to_string(hop),
        Reply::redirect(hop == 1 ? server_.url("good") : "hop" + std::to_string(hop - 1)));
  }
  EXPECT_EQ(fetch(*transport_, server_.url("hop10")).body, "good bytes");
  EXPECT_EQ(fetch(*transport_, server_.url("hop11")).error.text,
            server_.url("hop1") + ": redirect to \"" + server_.url("good") +
                "\" refused: more than 10 redirects");
}

TEST_F(HttpTest, RefusesRedirectsThatLeadAstray) {
  server_.serve("/loop", Reply::redirect("/loop"));
  EXPECT_THAT(fetch(*transport_, server_.url("loop")).error.text,
              EndsWith("more than 10 redirects"));
  EXPECT_EQ(server_.request_count("/loop"), 11U);

  const std::string password_url = "ftp://me:secret@127.0.0.1/x";
  for (const std::string& target :
       {std::string("file:///etc/passwd"), password_url, std::string("javascript:x"),
        std::string("http:///good"), std::string("http://"), std::string("http://a b/")}) {
    server_.serve("/astray", Reply::redirect(target));
    const Fetched fetched = fetch(*transport_, server_.url("astray"));
    EXPECT_THAT(fetched.error.text, StartsWith(server_.url("astray") + ": redirect to \""));
    EXPECT_THAT(fetched.error.text, EndsWith("refused: not an http or https URL"));
    EXPECT_THAT(fetched.error.text, Not(HasSubstr("secret")));
  }
  server_.serve("/astray", Reply::with_status(302));
  EXPECT_EQ(fetch(*transport_, server_.url("astray")).error.text,
            server_.url("astray") + ": redirect without a location");
  server_.serve("/astray", Reply::redirect("http://127.0.0.1:1/gone"));
  EXPECT_THAT(fetch(*transport_, server_.url("astray")).error.text,
              StartsWith("http://127.0.0.1:1/gone: "))
      << "the URL that failed";
  expect_still_working();
}

TEST_F(HttpTest, CredentialsStayWithTheServerTheyAreFor) {
  LoopbackServer other;
  other.serve("/x", Reply::bytes("x"));
  server_.serve("/away", Reply::redirect(other.url("x")));
  server_.serve("/home", Reply::redirect("/good"));
  for (const char* path : {"away", "home"}) {
    HttpRequest request = request_for(server_.url(path));
    request.headers = {{"authorization", "Bearer token"}, {"X-Other", "1"}};
    ASSERT_TRUE(fetch(*transport_, request).began);
  }
  EXPECT_EQ(other.requests().front().headers.count("Authorization"), 0U);
  EXPECT_EQ(other.requests().front().headers.count("X-Other"), 1U);
  EXPECT_EQ(server_.requests().back().headers.count("Authorization"), 1U);
}

TEST_F(HttpTest, BrokenBodiesFailTheReadWithTheirCause) {
  server_.serve("/x", Reply::bytes(std::string(100'000, 'x')));
  const struct {
    Fault fault;
    const char* cause;
    std::size_t delivered;
  } cases[] = {
      {Fault::close(60'000), "40000 bytes remaining", 60'000},
      {Fault::close(0), "100000 bytes remaining", 0},
      {Fault::wrong_length(100'001), "1 bytes remaining", 100'000},
      {Fault::reset(60'000), kReset, 60'000},
      {Fault::bad_chunks(), "chunk", 5},
      {Fault::raw(kChunked + "2\r\nab\r\n0\r\nX: " + std::string(5000, 'x') + "\r\n\r\n"),
       "a trailer line of the answer is longer than 4 KiB", 2},
      {Fault::raw(kChunked + "2\r\nab\r\n0\r\n" + times(2000, "X: x\r\n") + "\r\n"),
       "more than 1000 header lines", 2},
      {Fault::stall(60'000), "slower than 100 bytes/s for 1 s", 60'000},
      {Fault::dribble(milliseconds(50)), "slower than 100 bytes/s for 1 s", 0},
  };
  for (const auto& [fault, cause, delivered] : cases) {
    server_.set_fault("/x", fault);
    const Fetched fetched = fetch(*transport_, server_.url("x"));
    EXPECT_TRUE(fetched.began) << cause;
    EXPECT_THAT(fetched.error.text, AllOf(StartsWith(server_.url("x") + ": "), HasSubstr(cause)));
    // A reset may overtake bytes on their way.
    if (fault.kind == Fault::Kind::reset) {
      EXPECT_LE(fetched.body.size(), delivered);
    } else if (fault.kind != Fault::Kind::dribble) {
      EXPECT_EQ(fetched.body.size(), delivered) << cause;
    }
  }

  // An answer longer than it says ends where it says, and does not spill into the next one.
  server_.set_fault("/x", Fault::raw("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcHTTP/1.1 "
                                     "200 OK\r\nContent-Length: 4\r\n\r\nevil"));
  EXPECT_EQ(fetch(*transport_, server_.url("x")).body, "abc");
  expect_still_working();
}

TEST_F(HttpTest, FaultyAnswersFailTheGetWithTheirCause) {
  const auto with = [](const std::string& lines) {
    return Fault::raw("HTTP/1.1 200 OK\r\n" + lines + "\r\n");
  };
  const std::string gzip = "Transfer-Encoding: gzip\r\n";
  const struct {
    Fault fault;
    const char* cause;
  } cases[] = {
      {Fault::close(), "Empty reply"},
      {Fault::reset(), kReset},
      {Fault::stall(), "slower than 100 bytes/s for 1 s"},
      {Fault::raw("<html>no HTTP</html>"), "HTTP/0.9"},
      {Fault::raw("HTTP/2 000 OK\r\n\r\nbody"), "HTTP "},  // the status, or the version
      {Fault::raw("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n"), "Content-Length"},
      {with(times(60, "X: " + std::string(5000, 'x') + "\r\n")), "longer than 256 KiB"},
      {with("X: " + std::string(1'000'000, 'x') + "\r\n"), "header line of the answer is longer"},
      {with(times(1000, "X: x\r\n")), "more than 1000 header lines"},
      {Fault::raw(times(501, "HTTP/1.1 100 Continue\r\n\r\n")), "more than 1000 header lines"},
      {with(" folded: 1\r\n"), "the first header line of the answer continues another one"},
      {with(gzip), "Transfer-Encoding \"gzip\" was not asked for"},
      {with("Transfer-Encoding: chunked\r\n" + gzip), "\"chunked, gzip\" was not asked for"},
      {with(gzip + "HTTP/1.1: 200\r\n"), "\"gzip\" was not asked for"},
      {Fault::raw("HTTP/1.1 103 Early\r\n" + gzip + "\r\nHTTP/1.1 200 OK\r\n\r\n"),
       "\"gzip\" was not asked for"},
      {with("Content-Encoding: br\r\n"), "Content-Encoding \"br\" was not asked for"},
      {Fault::raw("HTTP/1.1 200 OK\r\nX-Cut: o"), ""},
  };
  for (const auto& [fault, cause] : cases) {
    server_.set_fault("/x", fault);
    const Fetched fetched = fetch(*transport_, server_.url("x"));
    EXPECT_TRUE(fetched.error) << cause;
    EXPECT_THAT(fetched.error.text, AllOf(StartsWith(server_.url("x") + ": "), HasSubstr(cause)));
  }
  expect_still_working();
}

TEST_F(HttpTest, ASlowReaderOrAMomentOfSilenceIsNoStall) {
  server_.serve("/x", Reply::bytes(std::string(8'000'000, 'x')));
  const auto response = answer_of(*transport_, request_for(server_.url("x")));
  ASSERT_TRUE(response);
  std::string block(kIoBlock, '\0');
  std::size_t total = 0;
  for (int i = 0; i < 2; ++i) {
    std::this_thread::sleep_for(milliseconds(1200));
    total += static_cast<std::size_t>(response->read(block.data(), block.size()));
  }
  const auto rest = read_all(*response, 512, 1 << 30);
  ASSERT_TRUE(rest) << rest.error().text;
  EXPECT_EQ(total + rest->size(), 8'000'000U);

  server_.set_fault("/good", Fault::late(milliseconds(700)).first(1));
  expect_still_working();
}

// What a server can send for ever, though it is no content or next to none.
TEST_F(HttpTest, NoAnswerTakesForEver) {
  server_.serve("/x", Reply::bytes(std::string(100'000, 'x')));
  TransportSettings settings = impatient();
  settings.grace_time = seconds(1);
  transport_ = make_http_transport(settings);
  server_.set_fault("/x", Fault::dribble(milliseconds(1)));
  EXPECT_THAT(fetch(*transport_, server_.url("x")).error.text,
              HasSubstr("slower than 2048 bytes/s on average"));

  namespace asio = boost::asio;
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
  const std::string url = "http://127.0.0.1:" + std::to_string(acceptor.local_endpoint().port());
  std::thread server([&] {
    asio::ip::tcp::socket socket = acceptor.accept();
    boost::system::error_code gone;
    asio::write(socket, asio::buffer(kChunked + "5;x="), gone);
    const std::string extension(50'000, 'x');
    while (!gone) asio::write(socket, asio::buffer(extension), gone);
  });
  EXPECT_THAT(fetch(*transport_, url).error.text, HasSubstr("slower than 100 bytes/s for 1 s"));
  transport_.reset();
  server.join();
}

TEST_F(HttpTest, NoMoreIsTakenThanIsAllowed) {
  server_.serve("/x", Reply::bytes(std::string(100'000, 'x')));
  HttpRequest request = request_for(server_.url("x"));
  for (const bool is_announced : {true, false}) {
    if (!is_announced) server_.set_fault("/x", Fault::endless(100'000));
    request.size_limit = 100'000;
    EXPECT_EQ(fetch(*transport_, request).body.size(), 100'000U);
    request.size_limit = 99'999;
    const Fetched fetched = fetch(*transport_, request);
    EXPECT_NE(fetched.began, is_announced);
    EXPECT_LE(fetched.body.size(), 99'999U);
    EXPECT_EQ(fetched.error.text, request.url + ": holds more than 99999 bytes");
  }
  expect_still_working();
}

TEST_F(HttpTest, RequestsShareOneConnection) {
  for (int i = 0; i < 100; ++i) expect_still_working();
  EXPECT_EQ(server_.connections(), 1U);

  // A server may close a kept connection at any time: the request is sent again on a new one.
  server_.set_fault("/x", Fault::raw("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n."));
  EXPECT_EQ(fetch(*transport_, server_.url("x")).body, ".");
  expect_still_working();
  EXPECT_EQ(server_.connections(), 2U);
}

TEST_F(HttpTest, AnAnswerThatBeginsWithAFoldedLineIsTakenForItself) {
  server_.set_fault("/folded", Fault::raw("HTTP/1.1 200 OK\r\n folded: 1\r\nX-Own: 2\r\n"
                                          "Content-Length: 2\r\n\r\nok"));
  server_.serve("/moved", Reply::redirect("/folded"));
  const Fetched alone = fetch(*make_http_transport(), server_.url("folded"));
  const std::function<void()> before[] = {
      [] {},
      [&] {
        transport_->expect({server_.url("folded"), server_.url("good")});
      },
      [&] { EXPECT_EQ(cause_of(transport_->post(request_for(server_.url("good")), "x")), ""); }};
  for (const auto& prepare : before) {
    for (const char* path : {"folded", "moved"}) {
      prepare();
      expect_still_working();
      const Fetched after_another = fetch(*transport_, server_.url(path));
      EXPECT_EQ(after_another.body, alone.body);
      EXPECT_EQ(after_another.error.text, alone.error.text);
    }
  }
}

TEST_F(HttpTest, AnswersEndWithTheNextRequestOrTheirTransport) {
  server_.serve("/x", Reply::bytes(std::string(8'000'000, 'x')));
  char byte = 0;
  auto first = answer_of(*transport_, request_for(server_.url("x")));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->read(&byte, 1), 1);
  expect_still_working();
  EXPECT_EQ(first->read(&byte, 1), -1) << "superseded";
  EXPECT_EQ(first->error().text, server_.url("x") + ": the answer is closed");

  auto second = answer_of(*transport_, request_for(server_.url("x")));
  ASSERT_TRUE(second);
  first.reset();
  EXPECT_EQ(second->read(&byte, 1), 1) << "an older answer's end is no concern of a newer one";
  second->close();
  EXPECT_EQ(second->read(&byte, 1), -1);

  auto third = answer_of(*transport_, request_for(server_.url("x")));
  ASSERT_TRUE(third);
  third.reset();
  expect_still_working();

  auto fourth = answer_of(*transport_, request_for(server_.url("x")));
  ASSERT_TRUE(fourth);
  transport_.reset();
  EXPECT_EQ(fourth->read(&byte, 1), -1);
}

TEST_F(HttpTest, ABodyOfAnySizeNeedsConstantMemory) {
  server_.set_fault("/x", Fault::endless());
  const auto response = answer_of(*transport_, request_for(server_.url("x")));
  ASSERT_TRUE(response);
  EXPECT_EQ(response->size(), -1);
  std::string block(kIoBlock, '\0');
  std::size_t total = 0;
  const auto read_up_to = [&](std::size_t mark) {
    while (total < mark) {
      const std::int64_t count = response->read(block.data(), block.size());
      if (count <= 0) return false;
      total += static_cast<std::size_t>(count);
    }
    return true;
  };
  ASSERT_TRUE(read_up_to(std::size_t{4} << 20)) << response->error().text;
  const std::size_t before = tests::memory_in_use();
  ASSERT_TRUE(read_up_to(std::size_t{256} << 20)) << response->error().text;
  ASSERT_GT(before, 0U);
  EXPECT_LT(tests::memory_in_use(), before + (4 << 20));
}

TEST_F(HttpTest, PostTellsHowFarItCame) {
  server_.serve("/telemetry", Reply::with_status(204));
  HttpRequest request = request_for(server_.url("telemetry"));
  request.headers = {{"Content-Type", "application/json; charset=utf-8"}};
  ASSERT_EQ(cause_of(transport_->post(request, "{\"a\":1}")), "");
  const loopback::ServedRequest served = server_.requests().front();
  EXPECT_EQ(served.method, "POST");
  EXPECT_EQ(served.body, "{\"a\":1}");
  EXPECT_EQ(served.headers.find("Content-Type")->second, "application/json; charset=utf-8");

  // Larger than any buffer on the way.
  const std::string large(8'000'000, 'p');
  EXPECT_EQ(cause_of(transport_->post(request, large)), "");
  EXPECT_TRUE(server_.requests().back().body == large);
  EXPECT_EQ(server_.requests().back().headers.count("Expect"), 0U);
  EXPECT_EQ(cause_of(transport_->post(request, "")), "");
  EXPECT_EQ(server_.connections(), 1U);

  server_.serve("/moved", Reply::redirect("/telemetry", 307));
  EXPECT_EQ(cause_of(transport_->post(request_for(server_.url("moved")), "again")), "");
  EXPECT_EQ(server_.requests().back().body, "again");

  for (const char* url : {"", "ftp://127.0.0.1/x", "telemetry", "http://127.0.0.1:1/refused",
                          "http://no-such-host.invalid/"}) {
    const PostResult sent = transport_->post(request_for(url), "x");
    EXPECT_THAT(cause_of(sent), StartsWith(url + std::string(": ")));
    EXPECT_FALSE(sent || sent.error().was_connected) << url;
  }
}

TEST_F(HttpTest, TheAnswerToABodyIsNotJudgedAndNotWaitedForLong) {
  transport_ = make_http_transport();  // whose stall clock ends no wait before its time
  const HttpRequest request = request_for(server_.url("x"));
  const auto status = [](int code) { return Fault::replaced(Reply::redirect("/y", code)); };
  const Fault faults[] = {status(302),
                          status(404),
                          status(500),
                          Fault::close(),
                          Fault::reset(),
                          Fault::raw("good day\r\n\r\n"),
                          Fault::bad_chunks(),
                          Fault::endless(),
                          Fault::stall(),
                          Fault::dribble(std::chrono::milliseconds(700)),
                          Fault::replaced(Reply::redirect("?again", 307)),
                          Fault::replaced(Reply::redirect("ftp://127.0.0.1/", 307)),
                          Fault::replaced(Reply::redirect("http://127.0.0.1:1/", 308))};
  server_.serve("/x", Reply::bytes(std::string(20, 'a')));
  for (const Fault& fault : faults) {
    SCOPED_TRACE(static_cast<int>(fault.kind));
    server_.set_fault("/x", fault);
    // What else the machine does may make one of them longer.
    bool is_short = false;
    for (int attempt = 0; attempt < 3 && !is_short; ++attempt) {
      const auto start = steady_clock::now();
      EXPECT_EQ(cause_of(transport_->post(request, "told")), "");
      is_short = steady_clock::now() - start < std::chrono::milliseconds(2900);
    }
    EXPECT_TRUE(is_short);
    EXPECT_EQ(server_.requests().back().body, "told");
  }
  EXPECT_EQ(server_.request_count("/y"), 0U);
  expect_still_working();
}

TEST_F(HttpTest, ABodyIsNotSentWhereItIsAnsweredOrBrokenOffBeforeItsEnd) {
  namespace asio = boost::asio;
  asio::io_context io;
  asio::ip::tcp::acceptor hasty(io, {asio::ip::address_v4::loopback(), 0});
  const std::string url = "http://127.0.0.1:" + std::to_string(hasty.local_endpoint().port());
  for (const std::string answer : {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", ""}) {
    std::thread server([&] {
      asio::ip::tcp::socket socket = hasty.accept();
      asio::write(socket, asio::buffer(answer));
    });
    const PostResult sent = transport_->post(request_for(url), std::string(50'000'000, 'p'));
    EXPECT_THAT(cause_of(sent), StartsWith(url + ": "));
    EXPECT_TRUE(!sent && sent.error().was_connected);
    server.join();
  }
}

TEST_F(HttpTest, RefusesWhatIsNoHttpRequest) {
  const std::string nul("http://127.0.0.1/\0x", 19);
  for (const std::string& url :
       {std::string(), std::string("/etc/passwd"), std::string("file:///etc/passwd"),
        std::string("ftp://127.0.0.1/"), std::string("http:"), std::string("http://"),
        std::string("http:///x"), std::string("127.0.0.1/x"), std::string("http://127.0.0.1\r\n/x"),
        nul}) {
    const Fetched fetched = fetch(*transport_, url);
    EXPECT_FALSE(fetched.began) << url;
    EXPECT_THAT(fetched.error.text, AllOf(HasSubstr(": "), HasSubstr("URL")));
  }
  HttpRequest request = request_for(server_.url("good"));
  request.headers = {{"X-A", "b\r\nX-Injected: c"}};
  EXPECT_THAT(fetch(*transport_, request).error.text, EndsWith("header has control characters"));
  EXPECT_EQ(server_.requests().size(), 0U);

  const Fetched fetched = fetch(*transport_, "http://me:secret@127.0.0.1:1/x");
  EXPECT_THAT(fetched.error.text, StartsWith("http://***@127.0.0.1:1/x: "));
  EXPECT_THAT(fetch(*transport_, "http://me:se/cret@127.0.0.1:1/x").error.text,
              AllOf(Not(HasSubstr("cret")), HasSubstr("***@127.0.0.1")));
}

TEST_F(HttpTest, TraceShowsEachRequestAtItsLevelWithoutCredentials) {
  server_.serve("/x",
                Reply::bytes("bytes of the body", {{"Set-Cookie", "id=secret1\r\n more=secret2"},
                                                   {"X-Evil", "a\x1b[2Jb\x7F\xC3\xA4"},
                                                   {"Link", "<http://u:secret3@h/p>"}}));
  server_.serve("/from", Reply::redirect("/x"));
  HttpRequest request =
      request_for("http://me:secret4@" + server_.url("from").substr(std::strlen("http://")));
  request.headers = {{"Cookie", "secret5"}, {"X-Plain", "shown"}};
  std::string traces[8];
  for (const int level : {kTraceStatusOnly, kTraceHeaders, kTraceEverything}) {
    request.trace_level = level;
    const std::string name = "level" + std::to_string(level) + ".log";
    request.trace_log = trace(name);
    ASSERT_EQ(fetch(*transport_, request).body, "bytes of the body");
    traces[level] = text_of(folder_ / name);
    EXPECT_THAT(traces[level], AllOf(Not(HasSubstr("secret")), Not(HasSubstr("'me'"))));
    EXPECT_THAT(traces[level],
                AllOf(HasSubstr(" = GET http://***@127.0.0.1:"),
                      HasSubstr(" < HTTP/1.1 302 Found\n"), HasSubstr(" < HTTP/1.1 200 OK\n")));
  }
  EXPECT_THAT(traces[kTraceStatusOnly], Not(HasSubstr("X-Plain")));
  EXPECT_THAT(traces[kTraceHeaders],
              AllOf(HasSubstr(" > GET /x HTTP/1.1\n"), HasSubstr(" > X-Plain: shown\n"),
                    HasSubstr(" > Cookie: ***\n"), HasSubstr(" > Authorization: ***\n"),
                    HasSubstr(" < Set-Cookie: ***\n"), HasSubstr(" < X-Evil: a\\x1B[2Jb\\x7F"),
                    HasSubstr(" * "), Not(HasSubstr("<= "))));
  EXPECT_THAT(traces[kTraceEverything], HasSubstr(" <= 17 bytes\n"));

  // Later requests extend the file; failures stand in it at every level.
  request.trace_level = kTraceStatusOnly;
  request.url = server_.url("missing");
  EXPECT_FALSE(fetch(*transport_, request).began);
  const std::string trace = text_of(folder_ / "level7.log");
  EXPECT_THAT(trace, StartsWith(traces[kTraceEverything]));
  EXPECT_THAT(trace, EndsWith(" ! " + request.url + ": HTTP status 404\n"));
  const std::regex line_form("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}[.][0-9]{3}Z ([=><*!]|<=|=>) .*");
  std::istringstream lines(trace);
  std::string line;
  while (std::getline(lines, line)) {
    EXPECT_TRUE(std::regex_match(line, line_form)) << line;
  }
}

TEST_F(HttpTest, HonoursTheProxyVariablesAndKeepsTheirPasswords) {
  server_.serve("http://store.invalid/x", Reply::bytes("by proxy"));
  const std::string proxy = "me:secret@" + server_.url().substr(std::strlen("http://"));
  tests::set_variable("http_proxy", proxy.c_str());
  HttpRequest request = request_for("http://store.invalid/x");
  request.trace_log = trace("trace.log");
  const Fetched fetched = fetch(*transport_, request);
  tests::set_variable("http_proxy", "bogus://me:secret@127.0.0.1:1");
  const Fetched failed = fetch(*transport_, request);
  tests::unset_variable("http_proxy");
  ASSERT_EQ(fetched.body, "by proxy") << fetched.error.text;
  EXPECT_EQ(server_.requests().front().headers.count("Proxy-Authorization"), 1U);
  EXPECT_TRUE(failed.error);
  EXPECT_THAT(failed.error.text, Not(HasSubstr("secret")));
  EXPECT_THAT(text_of(folder_ / "trace.log"),
              AllOf(HasSubstr("> Proxy-Authorization: ***"), Not(HasSubstr("secret"))));
}

class ProxyTest : public HttpTest {
 protected:
  ~ProxyTest() override {
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy"}) tests::unset_variable(name);
  }

  // The server is the proxy, and answers so for the store behind it, whatever the scheme.
  void answer(const Reply& reply) {
    for (const char* path : {"http://store.invalid/x", "store.invalid:443"}) {
      server_.serve(path, reply);
    }
  }

  const std::string address_ = server_.url().substr(7, server_.url().size() - 8);
};

TEST_F(ProxyTest, OneThatAsksForAUserIsNamedAndItsRemedyToo) {
  const std::string proxy = "http://" + address_;
  const std::vector<std::vector<const char*>> challenges = {
      {}, {"Basic realm=\"proxy\""}, {"Negotiate", "NTLM", "Digest realm=\"p\", nonce=\"1\""}};
  const std::tuple<const char*, const char*, std::string> settings[] = {
      {"http_proxy", "http", proxy},
      {"https_proxy", "https", proxy + "/"},
      {"all_proxy", "https", address_},
  };
  for (const auto& challenge : challenges) {
    Reply refusal = Reply::with_status(407, "<html>Log in</html>");
    for (const char* value : challenge) refusal.headers.emplace_back("Proxy-Authenticate", value);
    answer(refusal);
    for (const auto& [variable, scheme, value] : settings) {
      tests::set_variable(variable, value.c_str());
      const std::string text =
          fetch(*transport_, scheme + std::string("://store.invalid/x")).error.text;
      tests::unset_variable(variable);
      EXPECT_THAT(text, StartsWith(scheme + std::string("://store.invalid/x: ")));
      EXPECT_THAT(text,
                  EndsWith("407: the proxy " + proxy +
                           " asks for a user name and password; set the environment variable " +
                           variable + " to http://user:password@" + address_));
    }
  }
}

TEST_F(ProxyTest, OneThatRefusesAPasswordDoesNotMakeItShown) {
  Reply refusal = Reply::with_status(407);
  refusal.headers.emplace_back("Proxy-Authenticate", "Basic realm=\"proxy\"");
  answer(refusal);
  for (const std::string scheme : {"http", "https"}) {
    tests::set_variable((scheme + "_proxy").c_str(), ("me:secret@" + address_).c_str());
    HttpRequest request = request_for(scheme + "://store.invalid/x");
    request.trace_log = trace("trace.log");
    const std::string text = fetch(*transport_, request).error.text;
    EXPECT_THAT(text, HasSubstr("407: the proxy http://" + address_ + " does not accept the user"));
    EXPECT_THAT(text + text_of(folder_ / "trace.log"),
                AllOf(Not(HasSubstr("secret")), Not(HasSubstr("me@")), Not(HasSubstr("'me'"))));
  }
}

TEST_F(ProxyTest, OneWithoutAUserIsAskedOnce) {
  answer(Reply::bytes("by proxy"));
  tests::set_variable("http_proxy", address_.c_str());
  EXPECT_EQ(fetch(*transport_, "http://store.invalid/x").body, "by proxy");
  EXPECT_EQ(server_.requests().size(), 1U);
  EXPECT_EQ(server_.requests().front().headers.count("Proxy-Authorization"), 0U);
}

TEST_F(ProxyTest, OneThatLetsTheUserOfTheSystemInIsAskedAgain) {
  if (single_sign_on_methods() == 0) GTEST_SKIP() << "the HTTP library knows no such user";
  answer(Reply::bytes("by proxy"));
  Reply refusal = Reply::with_status(407, "<html>Log in</html>");
  refusal.headers = {{"Proxy-Authenticate", "Basic realm=\"proxy\""},
                     {"Proxy-Authenticate", "Negotiate"},
                     {"X-Refused", "1"}};
  server_.set_fault("http://store.invalid/x", Fault::replaced(refusal).first(1));
  tests::set_variable("http_proxy", address_.c_str());
  const auto response = answer_of(*transport_, request_for("http://store.invalid/x"));
  ASSERT_TRUE(response);
  EXPECT_EQ(response->headers().count("X-Refused"), 0U);
  EXPECT_EQ(response->size(), 8);
  EXPECT_EQ(server_.requests().size(), 2U);
}

class HttpsTest : public HttpTest {
 protected:
  std::unique_ptr<HttpTransport> trusting(const loopback::TlsIdentity& identity) {
    TransportSettings settings = impatient();
    settings.ca_file = folder_.path() / "ca.pem";
    std::ofstream(settings.ca_file, std::ios::binary) << identity.certificate;
    return make_http_transport(settings);
  }
  void expect_refused(HttpTransport& transport, const std::string& url, const char* cause) {
    EXPECT_THAT(cause_of(transport.get(request_for(url))),
                AllOf(StartsWith(url + ": "), HasSubstr(cause)));
    const PostResult sent = transport.post(request_for(url), "x");
    EXPECT_FALSE(sent || sent.error().was_connected);
  }

  loopback::TlsIdentity identity_ = loopback::make_self_signed("localhost");
  LoopbackServer secure_{0, identity_};
};

TEST_F(HttpsTest, OnlyTrustedCertificatesOfTheRightHostPass) {
  secure_.serve("/x", Reply::bytes(std::string(1'000'000, 's')));
  auto transport = trusting(identity_);
  for (int i = 0; i < 3; ++i) {
    const Fetched fetched = fetch(*transport, secure_.url("x"));
    EXPECT_EQ(fetched.body.size(), 1'000'000U) << fetched.error.text;
  }
  EXPECT_EQ(secure_.connections(), 1U);
  transport = trusting(identity_);
  EXPECT_EQ(fetch(*transport, secure_.url("x")).body.size(), 1'000'000U);
  EXPECT_EQ(secure_.connections(), 2U);
  if (!tests::is_wine()) {
    EXPECT_EQ(secure_.resumed_sessions(), 1U) << "by another transport";
  }
  secure_.set_fault("/x", Fault::close(500'000));
  EXPECT_TRUE(fetch(*transport, secure_.url("x")).error) << "cut off without a TLS closure";
  secure_.set_fault("/x", Fault::reset());
  EXPECT_EQ(cause_of(transport->post(request_for(secure_.url("x")), std::string(5'000'000, 'p'))),
            "");
  EXPECT_EQ(secure_.requests().back().body.size(), 5'000'000U);

  // Whoever trusts others does not go on with the session either.
  expect_refused(*trusting(loopback::make_self_signed("localhost")), secure_.url("x"),
                 "ertificate");
  const loopback::TlsIdentity other = loopback::make_self_signed("store.example");
  const LoopbackServer impostor(0, other);
  expect_refused(*trusting(other), impostor.url("x"), "localhost");
  EXPECT_EQ(impostor.requests().size(), 0U);

  TransportSettings settings;
  settings.ca_file = folder_.path() / "none.pem";
  expect_refused(*make_http_transport(settings), secure_.url("x"), "none.pem");
  settings.ca_file = folder_.path() / "rubbish.pem";
  std::ofstream(settings.ca_file) << "rubbish";
  expect_refused(*make_http_transport(settings), secure_.url("x"), "ertificate");
}

TEST_F(HttpsTest, WhatTheSystemDoesNotTrustIsRefused) {
  if (tests::is_wine()) GTEST_SKIP() << "Wine 8 trusts certificates that signed themselves";
  expect_refused(*transport_, secure_.url("x"), "ertificate");
}

TEST_F(HttpsTest, NeverFallsBackFromHttpsToHttp) {
  auto transport = trusting(identity_);
  secure_.serve("/down", Reply::redirect(server_.url("good")));
  server_.serve("/up", Reply::redirect(secure_.url("down")));
  for (const std::string& url : {secure_.url("down"), server_.url("up")}) {
    EXPECT_EQ(fetch(*transport, url).error.text, secure_.url("down") + ": redirect to \"" +
                                                     server_.url("good") +
                                                     "\" refused: https must not lead to http");
  }
  EXPECT_EQ(server_.request_count("/good"), 0U);
  secure_.serve("/end", Reply::bytes("safe"));
  server_.serve("/up", Reply::redirect(secure_.url("end")));
  EXPECT_EQ(fetch(*transport, server_.url("up")).body, "safe");

  secure_.serve("/down", Reply::redirect(server_.url("good"), 307));
  EXPECT_EQ(cause_of(transport->post(request_for(secure_.url("down")), "private")), "");
  EXPECT_EQ(server_.request_count("/good"), 0U);
}

TEST_F(HttpsTest, APeerThatNeverShakesHandsTimesOut) {
  // The system accepts the connection; nobody ever talks on it.
  boost::asio::io_context io;
  using boost::asio::ip::tcp;
  const tcp::acceptor silent(io, tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0));
  const std::string port = std::to_string(silent.local_endpoint().port());
  const auto start = steady_clock::now();
  const PostResult sent = transport_->post(request_for("https://127.0.0.1:" + port), "x");
  EXPECT_FALSE(sent || sent.error().was_connected);
  EXPECT_LT(steady_clock::now() - start, seconds(10));
}

TEST(Loggable, HidesCredentialsAndKeepsTheRest) {
  const std::pair<const char*, const char*> texts[] = {
      {"see http://u:p@h:1/a@b, <ftp://u@h>", "see http://***@h:1/a@b, <ftp://***@h>"},
      {"http://u:p/q//r:s@h/x", "http://***@h/x"},
      {"http://h:80//a:b@c/ x@y", "http://h:80//***@c/ x@y"},
      {"http://[::1]:8080/a@b http://[::1]/a@b", "http://[::1]:8080/a@b http://[::1]/a@b"},
      {"proxy 'u:p@h:1/' 'x", "proxy '***@h:1/' 'x"},
      {"'a@b' it's u@h", "'a@b' it's u@h"},
      {"\x1B[2J\xC3\xA9", "\\x1B[2J\\xC3\\xA9"},
  };
  for (const auto& [text, expected] : texts) EXPECT_EQ(loggable_text(text), expected);
}

TEST(Loggable, KnowsThatAUrlGoesOnBehindABlank) {
  const std::pair<const char*, const char*> urls[] = {
      {"http://me:my secret@h/a b?c", "http://***@h/a%20b?c"},
      {"http://me:\tsec\"ret@h/\xC3\xA9", "http://***@h/%C3%A9"},
      {"a b.zip", "a%20b.zip"},
  };
  for (const auto& [url, expected] : urls) EXPECT_EQ(loggable_url(url), expected);
  const std::pair<const char*, const char*> references[] = {
      {"http://me:my secret@h/a b", "http://***@h/a b"},
      {"//me:se/cret@h/x", "//***@h/x"},
      {"http://h:80/a@b", "http://h:80/a@b"},
      {"a@b//c@\xC3\xA9.zip", "a@b//c@\xC3\xA9.zip"},
  };
  for (const auto& [url, expected] : references) EXPECT_EQ(hide_credentials(url), expected);
}

TEST(Loggable, TakesTimeInProportionToTheLength) {
  constexpr std::size_t kLength = 1 << 20;
  for (const std::string part : {"/", "//a:b", " 'a", "//a:b@", "//a 'b:c"}) {
    std::string text;
    while (text.size() < kLength) text += part;
    const auto start = steady_clock::now();
    EXPECT_GE(loggable_text(text).size(), 4U);
    EXPECT_LT(steady_clock::now() - start, seconds(5)) << part;
  }
}

TEST(ResolveUrl, RefusesUrlsWhoseDotSegmentsWouldTakeMinutes) {
  std::string slashes;
  std::string ups;
  while (slashes.size() < 65000) slashes += "a/";
  while (ups.size() < 65000) ups += "../";
  const auto start = steady_clock::now();
  EXPECT_EQ(resolve_url("http://h/" + slashes, ups + "x").substr(0, 11), "http://h/a/");
  EXPECT_EQ(resolve_url("http://h/", std::string(1 << 20, 'x')), "");
  EXPECT_EQ(resolve_url("http://h/" + std::string(1 << 20, '/'), "x"), "");
  const RequestUrl too_long = http_request_url("http://h/" + std::string(1 << 20, 'x'));
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error(), "a URL has 65536 bytes at most");
  EXPECT_LT(steady_clock::now() - start, seconds(5));
}

TEST(ResolveUrl, FollowsRfc3986) {
  // The normal and abnormal examples of section 5.4, where they lead to a URL with a host.
  const std::pair<const char*, const char*> examples[] = {
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g/"},  // normalised
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {"g?y#s", "http://a/b/c/g?y#s"},
      {";x", "http://a/b/c/;x"},
      {"g;x?y#s", "http://a/b/c/g;x?y#s"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../g", "http://a/g"},
      {"../../../../g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {"..g", "http://a/b/c/..g"},
      {"./g/.", "http://a/b/c/g/"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/../x", "http://a/b/c/g?y/../x"},
      {"g#s/../x", "http://a/b/c/g#s/../x"},
      {"g?", "http://a/b/c/g?"},
      {"http://other/x", "http://other/x"},
      {"https://o:8443/x?y", "https://o:8443/x?y"},
  };
  for (const auto& [reference, expected] : examples) {
    EXPECT_EQ(resolve_url("http://a/b/c/d;p?q", reference), expected) << reference;
  }

  // Names of files as they occur in lists.
  const std::pair<const char*, const char*> names[] = {
      {"a/b c.zip", "https://h/s/a/b%20c.zip"},
      {"a%20b.zip", "https://h/s/a%20b.zip"},
      {"100%.zip", "https://h/s/100%25.zip"},
      {"\xC3\xA9t\xC3\xA9.zip", "https://h/s/%C3%A9t%C3%A9.zip"},
      {"a\"<b>|{c}\\^`[d].zip", "https://h/s/a%22%3Cb%3E%7C%7Bc%7D%5C%5E%60%5Bd%5D.zip"},
      {"a\nb\x7F.zip", "https://h/s/a%0Ab%7F.zip"},
      {"12:30.zip", "https://h/s/12:30.zip"},
      {"a#b#c", "https://h/s/a#b%23c"},
  };
  for (const auto& [name, expected] : names) {
    EXPECT_EQ(resolve_url("https://h/s/", name), expected) << name;
  }
  EXPECT_EQ(resolve_url("https://h/s", "x"), "https://h/x");
  EXPECT_EQ(resolve_url("https://h", "x"), "https://h/x");
  EXPECT_EQ(resolve_url("https://h/\xC3\xA9 /", "x"), "https://h/%C3%A9%20/x");
  EXPECT_EQ(resolve_url("https://u:p@h:81/s/?q#f", "x"), "https://u:p@h:81/s/x");
  EXPECT_EQ(resolve_url("https://[::1]:81/s/", "x"), "https://[::1]:81/s/x");

  for (const char* base : {"", "h/s/", "https://", "https:///s/", "https://h:port/"}) {
    EXPECT_EQ(resolve_url(base, "x"), "") << base;
  }
  for (const char* reference : {"mailto:x", "///x", "//", "http:///x", "http:x", "//h:99999/"}) {
    EXPECT_EQ(resolve_url("http://h/s/", reference), "") << reference;
  }
}

}  // namespace
}  // namespace zendro::framework
