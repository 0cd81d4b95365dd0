// ESLint's usual report, and after it how many files the run checked (scripts/check-style.sh prints
// it): a lint that finds nothing should also say it looked.
import { ESLint } from "eslint";

export default async function format(results, context) {
  const stylish = await new ESLint().loadFormatter("stylish");
  return `${await stylish.format(results, context)}ESLint: ${results.length} files checked`;
}
