/*
 * Tavra shell bridge. The window shell injects this script at document start into every page it
 * serves, right after defining its transport; it gives the page one object, `__tavraShell`.
 *
 * Transport, provided by the shell before this script runs:
 *
 *   globalThis.__tavraTransport = {
 *     windowLabel: "main",                      // label of the window the page runs in
 *     post(message) -> Promise<string>,         // one request; resolves with its answer
 *   };
 *
 *   `message` is the JSON text of one request:
 *     {"kind":"command","name":"<page command>","args":{...}}
 *     {"kind":"shell","module":"<module>","operation":"<operation>","args":{...}}
 *   Shell operations are named as in the shell's grant table and checked against it.
 *   The promise resolves with the JSON text {"ok":<value>} or {"error":"<text>"}; it rejects only
 *   when the transport itself failed.
 *
 *   Shell to page: the shell calls globalThis.__tavraShellReceive(message) with the JSON text
 *     {"callback":<callback id>,"payload":<value>}
 *   An event subscription's callback receives {"event":"<name>","id":<subscription id>,
 *   "payload":<value>}; a progress channel's callback receives {"index":<n>,"message":<value>},
 *   n counting 0, 1, 2 ... per channel, which the bridge uses to deliver messages in order.
 *
 * Shell operations used here and their arguments:
 *   event.listen {event, handler}           -> subscription id
 *   event.unlisten {event, id}
 *   window.start_dragging {label}, window.hide {label}
 *   updater.check {timeout}                 -> null or {rid, currentVersion, version, date, body, rawJson}
 *   updater.download_and_install {rid, onEvent, timeout}; channel messages
 *     {"kind":"started","contentLength":<n or null>}, {"kind":"progress","chunkLength":<n>},
 *     {"kind":"finished"}
 *   resources.release {rid}
 *   process.restart {}
 *
 * Every failure reaches the page as a rejected promise whose reason is one text.
 *
 * Drag regions are not part of this bridge: the shell's own drag-region script moves the window on a
 * primary press inside an element that carries the attribute `data-vorn-drag-region` (and toggles
 * maximisation on a double press), never on a button, a field, a link or anything inside an element
 * that carries `data-vorn-no-drag`.
 */
(function installTavraShellBridge(global) {
  "use strict";

  var transport = global.__tavraTransport;
  if (!transport || typeof transport.post !== "function" || global.__tavraShell) {
    return;
  }

  var TRANSPORT_FAILED = "Não foi possível falar com o Tavra Bot Desktop.";
  var windowLabel = typeof transport.windowLabel === "string" ? transport.windowLabel : "";
  var post = transport.post.bind(transport);
  var callbacks = new Map();
  var nextCallbackId = 1;

  function send(request) {
    var text;
    try {
      text = JSON.stringify(request);
    } catch {
      return Promise.reject(TRANSPORT_FAILED);
    }
    var sent;
    try {
      sent = Promise.resolve(post(text));
    } catch {
      return Promise.reject(TRANSPORT_FAILED);
    }
    return sent.then(readAnswer, function () {
      throw TRANSPORT_FAILED;
    });
  }

  function readAnswer(answerText) {
    var answer;
    try {
      answer = JSON.parse(answerText);
    } catch {
      throw TRANSPORT_FAILED;
    }
    if (answer === null || typeof answer !== "object" || Array.isArray(answer)) {
      throw TRANSPORT_FAILED;
    }
    var hasOk = Object.prototype.hasOwnProperty.call(answer, "ok");
    var hasError = Object.prototype.hasOwnProperty.call(answer, "error");
    if (hasOk && !hasError) {
      return answer.ok;
    }
    if (hasError && !hasOk && typeof answer.error === "string") {
      throw answer.error;
    }
    throw TRANSPORT_FAILED;
  }

  function isPlainObject(value) {
    return value !== null && typeof value === "object" && !Array.isArray(value);
  }

  function invoke(command, args) {
    if (typeof command !== "string" || command === "") {
      return Promise.reject(TRANSPORT_FAILED);
    }
    return send({ kind: "command", name: command, args: isPlainObject(args) ? args : {} });
  }

  function callShell(module, operation, args) {
    return send({ kind: "shell", module: module, operation: operation, args: args });
  }

  function registerCallback(handler) {
    if (typeof handler !== "function") {
      throw new TypeError("callback must be a function");
    }
    var id = nextCallbackId;
    nextCallbackId += 1;
    callbacks.set(id, handler);
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function receive(messageText) {
    var message;
    try {
      message = typeof messageText === "string" ? JSON.parse(messageText) : messageText;
    } catch {
      return;
    }
    if (!isPlainObject(message)) {
      return;
    }
    var handler = callbacks.get(message.callback);
    if (!handler) {
      return;
    }
    // A page handler that throws must not stop the shell from delivering the next message.
    try {
      handler(message.payload);
    } catch (error) {
      console.error(error);
    }
  }

  // Progress messages may overtake each other on their way in; each carries its index, and one
  // that arrives early waits until those before it have been delivered.
  function openChannel(onMessage) {
    var expected = 0;
    var held = new Map();
    var id = registerCallback(function (payload) {
      if (!isPlainObject(payload) || !Number.isInteger(payload.index) || payload.index < expected) {
        return;
      }
      held.set(payload.index, payload.message);
      while (held.has(expected)) {
        var next = held.get(expected);
        held.delete(expected);
        expected += 1;
        onMessage(next);
      }
    });
    return {
      id: id,
      close: function () {
        unregisterCallback(id);
        held.clear();
      },
    };
  }

  function listen(event, handler) {
    if (typeof handler !== "function") {
      return Promise.reject(TRANSPORT_FAILED);
    }
    var handlerId = registerCallback(handler);
    return callShell("event", "listen", { event: event, handler: handlerId }).then(
      function (subscriptionId) {
        var cancelled = false;
        return function unlisten() {
          if (cancelled) {
            return Promise.resolve(null);
          }
          cancelled = true;
          // The page stops listening before the shell is told, so nothing arrives in between.
          unregisterCallback(handlerId);
          return callShell("event", "unlisten", { event: event, id: subscriptionId });
        };
      },
      function (reason) {
        unregisterCallback(handlerId);
        throw reason;
      },
    );
  }

  function downloadAndInstall(rid, onEvent, timeout) {
    var channel = openChannel(function (message) {
      if (typeof onEvent === "function") {
        onEvent(message);
      }
    });
    function done() {
      channel.close();
    }
    var call = callShell("updater", "download_and_install", {
      rid: rid,
      onEvent: channel.id,
      timeout: timeout,
    });
    call.then(done, done);
    return call;
  }

  var shell = Object.freeze({
    present: true,
    windowLabel: windowLabel,
    invoke: invoke,
    registerCallback: registerCallback,
    unregisterCallback: unregisterCallback,
    listen: listen,
    startDragging: function () {
      return callShell("window", "start_dragging", { label: windowLabel });
    },
    hideWindow: function () {
      return callShell("window", "hide", { label: windowLabel });
    },
    checkUpdate: function (timeout) {
      return callShell("updater", "check", { timeout: timeout });
    },
    downloadAndInstall: downloadAndInstall,
    releaseResource: function (rid) {
      return callShell("resources", "release", { rid: rid });
    },
    restart: function () {
      return callShell("process", "restart", {});
    },
  });

  Object.defineProperty(global, "__tavraShellReceive", { value: receive });
  Object.defineProperty(global, "__tavraShell", { value: shell });
})(globalThis);
