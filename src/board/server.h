// The board's HTTP side (libmicrohttpd): the JSON API, the board's web site
// (board/site.h: the board, a run's and a player's pages) and the browser
// page's files. Every request is bounded: in size (a
// recording up to 4 MiB, refused with 413 as soon as it is known to be
// larger), in time (an idle connection, and a whole request from its first
// byte, headers included, then its answer), in connections (in all and per
// address), in memory per connection and in memory for bodies in flight (in
// all and per address); writes are limited per player and per address.
// Behind a trusted reverse proxy, the address is the client's as the proxy
// says it (X-Real-IP).
// docs/board.md gives the limits and why.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "board/limits.h"
#include "state/error.h"

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 8080;  // 0: any free port
  std::string database;
  std::string page;                           // folder served at /play/; empty: none
  std::string assets;                         // the game's built assets, for the site's logo and font; empty: none
  unsigned threads = 4;                       // threads answering requests
  unsigned connections = 512;                 // connections at once
  unsigned per_address = 16;                  // connections at once from one address
  unsigned idle_timeout = 15;                 // seconds a connection may stay silent
  double request_timeout = 30;                // seconds a request may take to arrive, headers included
  size_t connection_memory = 65536;           // bytes of headers and buffers a connection may use
  size_t body_memory = 64u << 20;             // bytes of bodies in flight at once
  size_t body_memory_per_address = 8u << 20;  // the same from one address
  long long rate = 30;                        // writes a minute per player and per address; 0: no limit
  long long quota = kMaxWaitingRuns;          // runs a player may have waiting for verification (limits.h)
  // Reverse proxies (addresses as inet_pton reads them) whose requests come
  // for a client named in their X-Real-IP header: that address is the one
  // limited and logged. Their own connections are not limited per address.
  std::vector<std::string> trusted_proxies;
};

// --trusted-proxy's list: addresses separated by commas (empty: none); false
// with the first that is not an address in *bad.
bool ParseTrustedProxies(const std::string& text, std::vector<std::string>* proxies, std::string* bad);

class Server {
 public:
  Server();
  ~Server();
  // Opens the store's connections and starts listening.
  bool Start(const ServerOptions& options, Error* error);
  // The port it listens on (the one chosen when asked for 0).
  int Port() const;
  // The verification workers kept beside it and how many run now (/healthz,
  // /metrics).
  void SetWorkers(int wanted, int alive);
  // Stops answering and closes every connection.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
