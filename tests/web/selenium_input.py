"""The page's keys, buttons, text fields and file inputs as selenium drives them: shared by the
engines whose driver is selenium's (Chromium, WebKitGTK)."""

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By


class SeleniumInput:
    def keys(self, text):
        chain = ActionChains(self)
        for k in text:
            chain.send_keys(k)
        chain.perform()

    def click(self, element_id):
        self.find_element(By.ID, element_id).click()

    def type_into(self, element_id, text):
        self.find_element(By.ID, element_id).send_keys(text)

    def set_files(self, element_id, paths):
        self.find_element(By.ID, element_id).send_keys("\n".join(paths))
