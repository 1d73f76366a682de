// The example product's own WebDriver test, run by kivo_add_webdriver_test
// against the product built from the installed package.
const { test } = require("node:test");
const assert = require("node:assert/strict");
const { session, By, until } = require("kivo-webdriver");

test("the page greets through the bound Greeter", async () => {
  const driver = await session();
  try {
    await driver.wait(until.titleIs("Example"), 15000);
    const name = await driver.findElement(By.id("name"));
    await name.clear();
    await name.sendKeys("package");
    await driver.findElement(By.id("greet")).click();
    const greeting = await driver.findElement(By.id("greeting"));
    await driver.wait(until.elementTextIs(greeting, "Hello, package"), 5000);
  } finally {
    await driver.quit();
  }
});
