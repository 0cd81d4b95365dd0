// A stand-in for the window shell's transport in browser tests: records every request, answers
// from a script the test sets, and lets the test send events and progress messages the way the
// shell does. Timers go through the page's clock, so a test with a fake clock controls delays.
(function installMockTransport(global) {
  "use strict";
  var config = global.__mockShellConfig;
  if (!config) {
    return;
  }
  var nextSubscriptionId = 100;
  var mock = {
    calls: [],
    // key "command_name" or "module.operation" -> {ok: value} | {error: text}, with optional delayMs;
    // or a list of those, one per call in order, the last one answering every further call
    answers: config.answers || {},
    answeredCount: {},
    subscriptions: [],
    emit: function (event, payload) {
      mock.subscriptions
        .filter(function (s) { return s.event === event; })
        .forEach(function (s) {
          global.__tavraShellReceive(
            JSON.stringify({ callback: s.handler, payload: { event: event, id: s.id, payload: payload } }),
          );
        });
    },
    progress: function (index, message) {
      var install = mock.calls.filter(function (c) { return c.operation === "download_and_install"; }).pop();
      global.__tavraShellReceive(
        JSON.stringify({ callback: install.args.onEvent, payload: { index: index, message: message } }),
      );
    },
  };

  function keyOf(request) {
    return request.kind === "command" ? request.name : request.module + "." + request.operation;
  }

  function scriptedAnswer(key) {
    var scripted = mock.answers[key];
    if (!Array.isArray(scripted)) {
      return scripted;
    }
    var count = mock.answeredCount[key] || 0;
    mock.answeredCount[key] = count + 1;
    return scripted[Math.min(count, scripted.length - 1)];
  }

  function defaultAnswer(request) {
    if (request.module === "event" && request.operation === "listen") {
      var id = nextSubscriptionId++;
      mock.subscriptions.push({ event: request.args.event, handler: request.args.handler, id: id });
      return { ok: id };
    }
    if (request.module === "event" && request.operation === "unlisten") {
      mock.subscriptions = mock.subscriptions.filter(function (s) { return s.id !== request.args.id; });
    }
    return { ok: null };
  }

  global.__mockShell = mock;
  global.__tavraTransport = {
    windowLabel: config.windowLabel,
    post: function (message) {
      var request = JSON.parse(message);
      mock.calls.push(request);
      var scripted = scriptedAnswer(keyOf(request));
      var answer = scripted ? { ok: scripted.ok, error: scripted.error } : defaultAnswer(request);
      var text = JSON.stringify("error" in answer && answer.error !== undefined ? { error: answer.error } : { ok: answer.ok });
      var delay = scripted && scripted.delayMs;
      return new Promise(function (resolve) {
        if (delay) {
          setTimeout(function () { resolve(text); }, delay);
        } else {
          resolve(text);
        }
      });
    },
  };
})(globalThis);
