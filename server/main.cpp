// orvek-server: entities and categories of raw UTF-8 text over HTTP (docs/server.md), on
// the client layer's TextTagger and TextClassifier, which every request thread shares. A
// pool of --threads threads serves the connections; SIGTERM or SIGINT stops accepting, lets
// the requests in flight finish, and ends the program with status 0.
#include <httplib.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/text_classifier.h"
#include "client/text_tagger.h"
#include "server/api.h"
#include "server/page_assets.h"
#include "tools/cli.h"

namespace {

constexpr const char* kProgram = "orvek-server";
constexpr int kExitListen = 1;  // the address could not be bound or served
constexpr size_t kDefaultMaxBytes = 4 << 20;
// A client that sends or reads nothing for this long loses its connection. Each open
// connection holds a pool thread until it closes, so an idle keep-alive connection is closed
// after 2 s and any connection after 5 requests: connections beyond --threads then wait a
// few requests' time for a thread (at 64 clients on 15 threads, p99 11 ms with 5 requests a
// connection, 39 ms with 20, 190 ms with 100; bench/server_bench.py).
constexpr time_t kReadWriteTimeoutSeconds = 10;
constexpr time_t kKeepAliveSeconds = 2;
constexpr size_t kKeepAliveRequests = 5;

const char* const kJson = "application/json; charset=utf-8";

// The HTTP server with a listening backlog for bursts of clients: the library listens with
// a backlog of 5, and connections beyond it wait for the client's SYN to be sent again (a
// second or more), which is raised once the socket is bound.
class Server : public httplib::Server {
public:
    void widenBacklog() { ::listen(svr_sock_, SOMAXCONN); }
};

int defaultThreads() {
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 0) return CPU_COUNT(&cpus);
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? int(n) : 1;
}

void printHelp() {
    std::printf(
        "Usage: orvek-server [OPTION]...\n"
        "Serves the entities and the category of raw UTF-8 Chinese text over HTTP, and a page\n"
        "to try them in a browser:\n"
        "  POST /v1/entities  {\"text\": \"...\"} or {\"texts\": [...]}\n"
        "  POST /v1/classify  {\"text\": \"...\", \"top\": 3} or {\"texts\": [...], \"top\": 3}\n"
        "  GET  /v1/health    {\"status\": \"ok\", \"version\": ...}\n"
        "  GET  /             the page\n"
        "Prints \"listening on http://HOST:PORT\" on standard output once it accepts\n"
        "connections. SIGTERM or SIGINT stops it after the requests in flight.\n"
        "\n"
        "Options:\n"
        "  --host HOST        address to listen on (default 127.0.0.1: this machine only)\n"
        "  --port N           port (default 8080; 0: any free port)\n"
        "  --threads N        requests served at once (default: the cores, here %d); each\n"
        "                     open connection holds one of them\n"
        "  --max-bytes SIZE   largest request body, like 4M, 512k or 100000 (default 4M);\n"
        "                     a larger one is refused with 413\n"
        "  --tagger-resources DIR      raw-text tagger resources; default the bundled\n"
        "                     %s\n"
        "  --classifier-resources DIR  classifier resources; default the bundled\n"
        "                     %s\n"
        "  --help             show this help and exit\n"
        "  --version          show the version and exit\n"
        "\n"
        "Exit status: 0 stopped by a signal, 1 the address could not be listened on, 2 bad\n"
        "options or missing or broken resources.\n",
        defaultThreads(), tools::bundledResources("ner-raw").c_str(), tools::bundledResources("classifier").c_str());
}

struct Options {
    std::string host = "127.0.0.1";
    int port = 8080;
    int threads = 0;  // 0: defaultThreads()
    size_t maxBytes = kDefaultMaxBytes;
    std::string taggerResources, classifierResources;
    std::vector<std::string> arguments;
};

// A whole number in [low, high], or -1.
long long number(const std::string& text, long long low, long long high) {
    if (text.empty() || text[0] == '-' || text[0] == '+') return -1;
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0' && n >= low && n <= high ? n : -1;
}

// "4M", "512k", "100000" (a trailing "b" allowed) as bytes, or 0.
size_t byteSize(std::string text) {
    if (!text.empty() && (text.back() == 'b' || text.back() == 'B')) text.pop_back();
    size_t scale = 1;
    if (!text.empty()) {
        const char unit = char(std::tolower(static_cast<unsigned char>(text.back())));
        if (unit == 'k' || unit == 'm' || unit == 'g') {
            scale = unit == 'k' ? 1u << 10 : unit == 'm' ? 1u << 20 : 1u << 30;
            text.pop_back();
        }
    }
    const long long n = number(text, 1, (1LL << 40) / (long long)scale);
    return n < 0 ? 0 : size_t(n) * scale;
}

int parseOptions(int argc, char** argv, Options& options) {
    const int status = tools::readOptions(
        argc, argv, kProgram, printHelp,
        {"--host", "--port", "--threads", "--max-bytes", "--tagger-resources", "--classifier-resources"},
        options.arguments, [&](const std::string& name, const std::string& value) -> std::string {
            if (name == "--host") {
                if (value.empty()) return "--host needs an address";
                options.host = value;
            } else if (name == "--port") {
                const long long n = number(value, 0, 65535);
                if (n < 0) return "--port needs a port from 0 to 65535, not '" + value + "'";
                options.port = int(n);
            } else if (name == "--threads") {
                const long long n = number(value, 1, 1024);
                if (n < 0) return "--threads needs a number from 1 to 1024, not '" + value + "'";
                options.threads = int(n);
            } else if (name == "--max-bytes") {
                options.maxBytes = byteSize(value);
                if (options.maxBytes == 0)
                    return "--max-bytes needs a size like 4M, 512k or 100000, not '" + value + "'";
            } else {
                if (value.empty()) return name + " needs a directory";
                (name == "--tagger-resources" ? options.taggerResources : options.classifierResources) = value;
            }
            return std::string();
        });
    if (status < 0 && !options.arguments.empty()) {
        tools::complain(kProgram, "unexpected argument '" + options.arguments[0] + "'\nTry '" + kProgram +
                                      " --help' for more information.");
        return tools::kExitUsage;
    }
    return status;
}

void send(httplib::Response& res, const server::Reply& reply) {
    res.status = reply.status;
    res.set_content(reply.body, kJson);
}

// Past --max-bytes a body is still read, and dropped, for this many bytes more, so that a
// client that sends it whole sees the 413 rather than a connection reset; a longer one loses
// its connection.
constexpr size_t kDrainBytes = 64 << 20;

std::string tooLarge(size_t maxBytes) {
    return "the body is too large: larger than " + std::to_string(maxBytes) + " bytes (the server's --max-bytes)";
}

// The body of a request, at most `maxBytes` of it after any Content-Encoding is undone
// (the library bounds an announced Content-Length only, not a chunked or compressed body);
// false after replying 413 or 400.
bool readBody(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader,
              size_t maxBytes, std::string& body) {
    // A request without a body has no content for the reader to read.
    if (!req.has_header("Content-Length") && !req.has_header("Transfer-Encoding")) return true;
    size_t seen = 0;
    const bool complete = reader([&](const char* data, size_t n) {
        seen += n;
        if (seen <= maxBytes) body.append(data, n);
        return seen <= maxBytes + kDrainBytes;
    });
    // The library sets 413 itself for an announced length over the limit.
    const bool over = seen > maxBytes || res.status == 413;
    if (complete && !over) return true;
    if (!complete) res.set_header("Connection", "close");
    if (over)
        send(res, server::errorReply(413, tooLarge(maxBytes)));
    else
        send(res, server::errorReply(400, "the body could not be read"));
    return false;
}

const char* refusalOf(int status) {
    switch (status) {
        case 400: return "bad request";
        case 404: return "no such path";
        case 405: return "method not allowed";
        case 408: return "the request took too long";
        case 413: return "the body is too large";
        case 414: return "the request line is too long";
        case 416: return "bad range";
        case 431: return "the request headers are too large";
        default: return status >= 500 ? "internal error" : "the request was refused";
    }
}

// The paths served and the methods each takes.
struct Known {
    const char* path;
    const char* allowed;
};
constexpr Known kKnown[] = {{"/v1/entities", "POST"}, {"/v1/classify", "POST"},   {"/v1/health", "GET, HEAD"},
                            {"/", "GET, HEAD"},       {"/page.css", "GET, HEAD"}, {"/page.js", "GET, HEAD"}};

// 405 for a known path with another method, else 404.
void refuseRoute(const httplib::Request& req, httplib::Response& res) {
    for (const Known& known : kKnown) {
        if (req.path != known.path) continue;
        res.set_header("Allow", known.allowed);
        send(res, server::errorReply(405, req.method + " is not allowed here; use " + known.allowed));
        return;
    }
    send(res, server::errorReply(404, "no such path: " + req.path));
}

// The routes of `api` and the page; every other path and method gets a JSON error.
void route(httplib::Server& server, const server::Api& api, size_t maxBytes) {
    using Call = server::Reply (server::Api::*)(std::string_view) const;
    for (const auto& [path, call] : {std::pair<const char*, Call>{"/v1/entities", &server::Api::entities},
                                     std::pair<const char*, Call>{"/v1/classify", &server::Api::classify}}) {
        server.Post(path, [&api, call = call, maxBytes](const httplib::Request& req, httplib::Response& res,
                                                        const httplib::ContentReader& reader) {
            std::string body;
            if (readBody(req, res, reader, maxBytes, body)) send(res, (api.*call)(body));
        });
    }
    server.set_pre_routing_handler([maxBytes](const httplib::Request& req, httplib::Response& res) {
        // Only the two routes above read a body under --max-bytes as it comes; the library
        // would read any other chunked body whole first, so such a request is answered
        // before its body is read.
        const bool reads = req.method == "POST" && (req.path == "/v1/entities" || req.path == "/v1/classify");
        if (!reads && req.has_header("Transfer-Encoding")) {
            res.set_header("Connection", "close");
            refuseRoute(req, res);
            return httplib::Server::HandlerResponse::Handled;
        }
        // A body announced as longer than the drain allows is refused before it is read.
        if (!req.has_header("Content-Length")) return httplib::Server::HandlerResponse::Unhandled;
        const std::string length = req.get_header_value("Content-Length");
        char* end = nullptr;
        const unsigned long long n = std::strtoull(length.c_str(), &end, 10);
        if (end == length.c_str() || n <= maxBytes + kDrainBytes) return httplib::Server::HandlerResponse::Unhandled;
        res.set_header("Connection", "close");
        send(res, server::errorReply(413, tooLarge(maxBytes)));
        return httplib::Server::HandlerResponse::Handled;
    });
    server.Get("/v1/health", [&api](const httplib::Request&, httplib::Response& res) { send(res, api.health()); });

    // The page and its two assets, from the program itself; nothing is read from files.
    const std::string policy =
        "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; img-src 'self'; "
        "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
    auto asset = [&server, policy](const char* path, std::string_view content, const char* type) {
        server.Get(path, [content, type, policy](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Security-Policy", policy);
            res.set_content(content.data(), content.size(), type);
        });
    };
    asset("/", server::page::kIndexHtml, "text/html; charset=utf-8");
    asset("/page.css", server::page::kPageCss, "text/css; charset=utf-8");
    asset("/page.js", server::page::kPageJs, "text/javascript; charset=utf-8");

    // A known path with another method: 405 with the methods it takes.
    for (const Known& known : kKnown) {
        if (std::string_view(known.allowed) == "POST")
            server.Get(known.path, refuseRoute);
        else
            server.Post(known.path, refuseRoute);
        server.Put(known.path, refuseRoute);
        server.Patch(known.path, refuseRoute);
        server.Delete(known.path, refuseRoute);
        server.Options(known.path, refuseRoute);
    }

    // The refusals of the HTTP layer itself (no route, a body over --max-bytes, a bad
    // request line) come without a body: they get one here. Replies of the routes above
    // already have theirs.
    server.set_error_handler(
        httplib::Server::HandlerWithResponse([maxBytes](const httplib::Request& req, httplib::Response& res) {
            if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            std::string message = refusalOf(res.status);
            if (res.status == 404) message += ": " + req.path;
            if (res.status == 413) message = tooLarge(maxBytes);
            send(res, server::errorReply(res.status, message));
            return httplib::Server::HandlerResponse::Handled;
        }));
    server.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr error) {
        std::string what = "unknown exception";
        try {
            if (error) std::rethrow_exception(error);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        std::fprintf(stderr, "%s: %s %s: %s\n", kProgram, req.method.c_str(), req.path.c_str(), what.c_str());
        send(res, server::errorReply(500, "internal error"));
    });
}

std::string shownAddress(const std::string& host, int port) {
    const bool v6 = host.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

int run(const Options& options) {
    // SIGTERM and SIGINT wait for sigwait on a thread of their own: blocked here, before any
    // other thread starts, so that every thread inherits the mask. A peer that goes away
    // mid-reply must not end the program.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    const std::string taggerDir =
        options.taggerResources.empty() ? tools::bundledResources("ner-raw") : options.taggerResources;
    const std::string classifierDir =
        options.classifierResources.empty() ? tools::bundledResources("classifier") : options.classifierResources;
    client::LoadOutcome outcome = client::LoadOutcome::Loaded;
    std::string message;
    std::unique_ptr<client::TextTagger> tagger =
        client::TextTagger::open(taggerDir, {true, true, true}, outcome, message);
    if (!tagger) {
        tools::complain(kProgram,
                        message + (outcome == client::LoadOutcome::Missing ? " (use --tagger-resources DIR)" : ""));
        return tools::kExitUsage;
    }
    std::unique_ptr<client::TextClassifier> classifier = client::TextClassifier::open(classifierDir, outcome, message);
    if (!classifier) {
        tools::complain(kProgram,
                        message + (outcome == client::LoadOutcome::Missing ? " (use --classifier-resources DIR)" : ""));
        return tools::kExitUsage;
    }
    const server::Api api(std::move(tagger), std::move(classifier));

    Server server;
    const size_t threads = size_t(options.threads > 0 ? options.threads : defaultThreads());
    server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server.set_payload_max_length(options.maxBytes);
    server.set_read_timeout(kReadWriteTimeoutSeconds);
    server.set_write_timeout(kReadWriteTimeoutSeconds);
    server.set_keep_alive_timeout(kKeepAliveSeconds);
    server.set_keep_alive_max_count(kKeepAliveRequests);
    server.set_tcp_nodelay(true);
    // SO_REUSEADDR alone: a second server on a port in use fails instead of sharing it.
    server.set_socket_options([](socket_t sock) {
        const int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server.set_default_headers({{"X-Content-Type-Options", "nosniff"},
                                {"Cache-Control", "no-store"},
                                {"Referrer-Policy", "no-referrer"},
                                {"X-Frame-Options", "DENY"}});
    route(server, api, options.maxBytes);

    errno = 0;
    const int port = options.port == 0 ? server.bind_to_any_port(options.host)
                                       : (server.bind_to_port(options.host, options.port) ? options.port : -1);
    if (port < 0) {
        const int error = errno;
        tools::complain(kProgram, "cannot listen on " + shownAddress(options.host, options.port) +
                                      (error ? std::string(": ") + std::strerror(error) : std::string()));
        return kExitListen;
    }
    server.widenBacklog();
    std::printf("listening on %s\n", shownAddress(options.host, port).c_str());
    std::fflush(stdout);

    std::atomic<bool> listenEnded{false}, signalled{false};
    std::thread waiter([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        signalled = !listenEnded;
        // stop() acts only on a server that has begun accepting, which a signal right
        // after the bind can precede.
        while (!server.is_running() && !listenEnded) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        server.stop();
    });
    // Returns once stopped, after the pool has finished the connections it holds.
    const bool served = server.listen_after_bind();
    listenEnded = true;
    if (!signalled) pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    if (!served && !signalled) {
        tools::complain(kProgram, "stopped serving " + shownAddress(options.host, port));
        return kExitListen;
    }
    return tools::kExitOk;
}

}  // namespace

int main(int argc, char** argv) { return tools::guardedMain<Options>(kProgram, argc, argv, parseOptions, run); }
