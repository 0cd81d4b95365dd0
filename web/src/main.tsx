import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { AppRoot } from "./AppRoot";
import { keepRestMotionCheap } from "./rest-motion";
import "./styles.css";
import "./history/history.css";
import "./notices/notices.css";
import "./recent-work/recent-work.css";

const rootElement = document.getElementById("root");
if (!rootElement) {
  throw new Error("Vorn Desktop: elemento root não encontrado.");
}

keepRestMotionCheap(document);

createRoot(rootElement).render(
  <StrictMode>
    <AppRoot />
  </StrictMode>,
);
