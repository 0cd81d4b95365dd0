import { chooseRootView } from "./root-view";
import { currentWindowLabel, isInsideShell } from "./shell/shell";
import { AvatarView } from "./views/AvatarView";
import { MainView } from "./views/MainView";

export function AppRoot() {
  return chooseRootView(isInsideShell(), currentWindowLabel()) === "avatar" ? <AvatarView /> : <MainView />;
}
