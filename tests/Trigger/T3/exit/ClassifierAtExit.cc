// Usage: ClassifierAtExit <number of events> <log file>
// Classifies that many events that lack their pixel list (each counted as empty), with
// the log file opened and the logger's lines sent to standard error, then returns from
// main: what the classifier prints at process end is all that reaches standard output.
#include <cstdlib>
#include <iostream>

#include "Kestrel/ErrorLogger.h"
#include "support/EventBuilder.h"
#include "T3/EyeEventClassifier.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: ClassifierAtExit <events> <logfile>\n";
    return 2;
  }
  auto& logger = Kestrel::ErrorLogger::GetInstance();
  logger.SetStream(Kestrel::ErrorLogger::eInfo, std::cerr);

  EyeEventClassifier& classifier = Kestrel::Singleton<EyeEventClassifier>::GetInstance();
  classifier.OpenLogfile(argv[2]);
  const int events = std::atoi(argv[1]);
  for (int i = 0; i < events; ++i) {
    eyet3::test::EventBuilder event(static_cast<unsigned>(i + 1));
    event.NoPixelList();
    classifier.DoClassification(&event.Event());
  }
  return 0;
}
