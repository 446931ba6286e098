// demo-server: the app server, picture host and resizing service for scripts/run and hand
// testing, answering every host name (point the app at it with KALIMORA_HOSTS=*=127.0.0.1:PORT).
//
//   demo-server [--port N] [--root DIR] [--live DIR] [--quiet]
//
// --live names the folder of the looped clip the live video slides over (demo_livestream.h).
//
// What it serves is described in demo_server.h. Each request is logged as one line on standard
// output; the first lines name the port ("KALIMORA_HOSTS=*=127.0.0.1:PORT"), which scripts/run reads.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "tools/demo-server/demo_livestream.h"
#include "tools/demo-server/demo_server.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  int port = 8180;
  fs::path root = KL_DEMO_ROOT;
  bool quiet = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--port" && i + 1 < argc) port = std::atoi(argv[++i]);
    else if (a == "--root" && i + 1 < argc) root = argv[++i];
    else if (a == "--live" && i + 1 < argc) demo::setLiveStreamFolder(argv[++i]);
    else if (a == "--quiet") quiet = true;
    else {
      std::cerr << "usage: demo-server [--port N] [--root DIR] [--live DIR] [--quiet]\n";
      return 2;
    }
  }
  if (!fs::is_directory(root / "replies")) {
    std::cerr << "demo-server: no replies/ in " << root << "\n";
    return 1;
  }

  // Stop cleanly on SIGINT/SIGTERM: a thread waits for them, the others never see them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  httplib::Server server;
  server.set_keep_alive_timeout(1);
  demo::install(server, root, quiet ? nullptr : stdout);
  if (port == 0) port = server.bind_to_any_port("127.0.0.1");
  else if (!server.bind_to_port("127.0.0.1", port)) port = -1;
  if (port <= 0) {
    std::cerr << "demo-server: cannot listen on 127.0.0.1\n";
    return 1;
  }
  std::printf("demo-server: serving %s on 127.0.0.1:%d\nKALIMORA_HOSTS=*=127.0.0.1:%d\n", root.c_str(), port, port);
  std::fflush(stdout);

  std::thread waiter([&server, stopSignals] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    server.stop();
  });
  server.listen_after_bind();
  pthread_kill(waiter.native_handle(), SIGTERM);  // a listen that ended on its own frees the waiter
  waiter.join();
  return 0;
}
